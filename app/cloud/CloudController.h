#pragma once

#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "cloud/BackendJson.h"
#include "cloud/Mark.h"

class BackendClient;

/// The cloud functions of the marks and statistics. Each completion is
/// called once, on the UI thread.
class CloudController {
public:
    using FindDone = std::function<void(std::optional<std::vector<Mark>> marks, const std::string& message,
                                        std::optional<backendjson::Date> serverDate)>;
    /// `refused`: the backend turned this mark down (a value out of its
    /// range, an unknown id): sending it again changes nothing, unlike a
    /// failed connection.
    using MarkDone = std::function<void(std::optional<Mark> stored, const std::string& message, bool refused)>;

    /// Marks per page of "markFindNewerThan"; a full page asks for the next.
    static constexpr int kPageSize = 1000;
    using StatsDone = std::function<void(bool ok, const std::string& message)>;

    /// "dateNow", then "markFindNewerThan" with the date text `since`, page
    /// by page (each continues after the last mark of the one before; a page
    /// ends at a count or at a quarter of the client's answer bound). An
    /// answer that is not a list of marks, or holds a mark that cannot be
    /// read, gives no list (the message says which), never a part of one.
    static void findMarksNewerThan(BackendClient& client, const std::string& since, FindDone done);
    static void markCreateOrUpdate(BackendClient& client, const Mark& mark, MarkDone done);
    static void deviceUpdateStats(BackendClient& client, const std::string& deviceId, int64_t photosSize,
                                  int32_t photosCount, StatsDone done);
};
