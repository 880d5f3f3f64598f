#pragma once

#include <functional>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

class Camera;
class DeveloperBridge;
class MainController_Bridge;

/// The desktop camera in the headless driver: a file or webcam source whose
/// frames go to the engine through the bridge as the shell's frame loop
/// hands them over, started with the live screen and answering the engine's
/// camera commands.
class HeadlessCamera {
public:
    explicit HeadlessCamera(std::string source);
    ~HeadlessCamera();
    /// Asks the engine for the camera (it answers with "camera initandstart").
    void request(MainController_Bridge& bridge);
    void handle(MainController_Bridge& bridge, const std::string& command);
    /// Once a frame, before the engine draws.
    void feed(MainController_Bridge& bridge);
    /// Whether the picture shows fully behind the terrain.
    bool settled(MainController_Bridge& bridge, DeveloperBridge& developer) const;

private:
    std::string source_;
    std::unique_ptr<Camera> camera_;
    std::mutex mutex_;
    std::vector<std::function<void()>> tasks_;
    bool requested_ = false;
};
