#include "cloud/CloudController.h"

#include <algorithm>
#include <memory>

#include "cloud/BackendClient.h"
#include "cloud/CloudText.h"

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
    // The backend ends a page once it holds this many bytes: a page of long
    // names stays far inside the answer's bound, whatever the names.
    const std::size_t pageBytes = std::max<std::size_t>(client.config().maxAnswerBytes / 4, 1024);
    Json params{{"date", since}, {"limit", CloudController::kPageSize}, {"bytes", pageBytes}};
    if (after && after->updatedAt) {
        params["after"] = Json{{"date", after->updatedAt->iso()}, {"id", after->objectId}};
    }
    client.callFunction("markFindNewerThan", params,
                        [&client, since, pageBytes, marks, serverDate, done = std::move(done)](
                            const Json& list, std::optional<BackendError> findError) {
                            if (findError) {
                                done(std::nullopt, findError->message, std::nullopt);
                                return;
                            }
                            if (!list.is_array()) {
                                done(std::nullopt, cloudText("marks_sync_no_list"), serverDate);
                                return;
                            }
                            std::size_t held = 0;
                            for (const Json& item : list) {
                                auto mark = Mark::fromObject(item);
                                if (!mark) {
                                    done(std::nullopt, cloudText("marks_sync_unreadable_mark"),
                                         serverDate);
                                    return;
                                }
                                marks->push_back(std::move(*mark));
                                if (list.size() < static_cast<std::size_t>(CloudController::kPageSize)) {
                                    held += item.dump().size();
                                }
                            }
                            // A short page is the last, unless the bytes may
                            // have ended it: one so ended holds more than
                            // them (counted a little differently here).
                            const bool endedByBytes = !list.empty() && held > pageBytes / 2;
                            if (list.size() < static_cast<std::size_t>(CloudController::kPageSize) && !endedByBytes) {
                                done(std::move(*marks), "Success", serverDate);
                                return;
                            }
                            // More to come: it follows the last mark of this one.
                            if (!marks->back().updatedAt) {
                                done(std::nullopt, cloudText("marks_sync_unreadable_mark"),
                                     serverDate);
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
