#include "cloud/CloudController.h"

#include "cloud/BackendClient.h"

using backendjson::Json;

void CloudController::findMarksNewerThan(BackendClient& client, const std::string& since, FindDone done) {
    client.callFunction("dateNow", Json::object(), [&client, since, done = std::move(done)](
                                                       const Json& result, std::optional<BackendError> error) {
        if (error) {
            done(std::nullopt, error->message, std::nullopt);
            return;
        }
        const auto serverDate = backendjson::asDate(result);
        client.callFunction("markFindNewerThan", Json{{"date", since}},
                            [serverDate, done](const Json& list, std::optional<BackendError> findError) {
                                if (findError) {
                                    done(std::nullopt, findError->message, std::nullopt);
                                    return;
                                }
                                if (!list.is_array()) {
                                    done(std::nullopt, "Success", serverDate);
                                    return;
                                }
                                std::vector<Mark> marks;
                                marks.reserve(list.size());
                                for (const Json& item : list) {
                                    auto mark = Mark::fromObject(item);
                                    if (!mark) {
                                        done(std::nullopt, "Success", serverDate);
                                        return;
                                    }
                                    marks.push_back(std::move(*mark));
                                }
                                done(std::move(marks), "Success", serverDate);
                            });
    });
}

void CloudController::markCreateOrUpdate(BackendClient& client, const Mark& mark, MarkDone done) {
    client.callFunction("markCreateOrUpdate", mark.createOrUpdateParams(),
                        [done = std::move(done)](const Json& result, std::optional<BackendError> error) {
                            if (error) {
                                done(std::nullopt, error->message);
                                return;
                            }
                            if (auto stored = Mark::fromObject(result)) {
                                done(std::move(stored), "");
                                return;
                            }
                            done(std::nullopt, result.is_string() ? result.get<std::string>() : "unknown result");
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
