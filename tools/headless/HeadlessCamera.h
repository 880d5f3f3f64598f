#pragma once

#include <functional>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

class Camera;
class MainApp;

/// The desktop camera in the headless driver: a file or webcam source whose
/// frames go to the engine's camera controller as the shell's frame loop
/// hands them over, started with the live screen and answering the engine's
/// camera commands.
class HeadlessCamera {
public:
    explicit HeadlessCamera(std::string source);
    ~HeadlessCamera();
    /// Asks the engine for the camera (it answers with "camera initandstart").
    void request(MainApp& app);
    void handle(MainApp& app, const std::string& command);
    /// Once a frame, before the engine draws.
    void feed(MainApp& app);
    /// Whether the picture shows fully behind the terrain.
    bool settled(MainApp& app) const;

private:
    std::string source_;
    std::unique_ptr<Camera> camera_;
    std::mutex mutex_;
    std::vector<std::function<void()>> tasks_;
    bool requested_ = false;
};
