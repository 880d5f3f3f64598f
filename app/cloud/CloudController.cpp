#include "cloud/CloudController.h"

#include <memory>

#include "cloud/BackendClient.h"

using backendjson::Json;

namespace {

/// The backend's answers that turn down the mark itself: a value it does
/// not take (142), a mark it does not have (101), a body too large (130).
bool isRefusal(int code) {
    return code == 142 || code == 101 || code == 130;
}


/// Asks for the page after `after` (none: the first) and appends it to
/// `marks`; a full page asks for the next one.
void fetchPage(BackendClient& client, const std::string& since, const std::optional<Mark>& after,
               std::shared_ptr<std::vector<Mark>> marks, std::optional<backendjson::Date> serverDate,
               CloudController::FindDone done) {
    Json params{{"date", since}, {"limit", CloudController::kPageSize}};
    if (after && after->updatedAt) {
        params["after"] = Json{{"date", after->updatedAt->iso()}, {"id", after->objectId}};
    }
    client.callFunction("markFindNewerThan", params,
                        [&client, since, marks, serverDate, done = std::move(done)](
                            const Json& list, std::optional<BackendError> findError) {
                            if (findError) {
                                done(std::nullopt, findError->message, std::nullopt);
                                return;
                            }
                            if (!list.is_array()) {
                                done(std::nullopt, "Success", serverDate);
                                return;
                            }
                            for (const Json& item : list) {
                                auto mark = Mark::fromObject(item);
                                if (!mark) {
                                    done(std::nullopt, "Success", serverDate);
                                    return;
                                }
                                marks->push_back(std::move(*mark));
                            }
                            if (list.size() < static_cast<std::size_t>(CloudController::kPageSize)) {
                                done(std::move(*marks), "Success", serverDate);
                                return;
                            }
                            // A full page: the rest follows the last mark of this one.
                            if (!marks->back().updatedAt) {
                                done(std::nullopt, "Success", serverDate);
                                return;
                            }
                            const Mark last = marks->back();
                            fetchPage(client, since, last, marks, serverDate, done);
                        });
}

}  // namespace

void CloudController::findMarksNewerThan(BackendClient& client, const std::string& since, FindDone done) {
    client.callFunction("dateNow", Json::object(), [&client, since, done = std::move(done)](
                                                       const Json& result, std::optional<BackendError> error) {
        if (error) {
            done(std::nullopt, error->message, std::nullopt);
            return;
        }
        fetchPage(client, since, std::nullopt, std::make_shared<std::vector<Mark>>(), backendjson::asDate(result),
                  done);
    });
}

void CloudController::markCreateOrUpdate(BackendClient& client, const Mark& mark, MarkDone done) {
    client.callFunction("markCreateOrUpdate", mark.createOrUpdateParams(),
                        [done = std::move(done)](const Json& result, std::optional<BackendError> error) {
                            if (error) {
                                done(std::nullopt, error->message, isRefusal(error->code));
                                return;
                            }
                            if (auto stored = Mark::fromObject(result)) {
                                done(std::move(stored), "", false);
                                return;
                            }
                            done(std::nullopt, result.is_string() ? result.get<std::string>() : "unknown result",
                                 false);
                        });
}

void CloudController::deviceUpdateStats(BackendClient& client, const std::string& deviceId, int64_t photosSize,
                                        int32_t photosCount, StatsDone done) {
    const Json params{{"deviceid", deviceId}, {"photossize", photosSize}, {"photoscount", photosCount}};
    client.callFunction("deviceUpdateStats", params,
                        [done = std::move(done)](const Json&, std::optional<BackendError> error) {
                            if (error) {
                                done(false, error->message);
                                return;
                            }
                            done(true, "");
                        });
}
