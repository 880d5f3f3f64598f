#pragma once

#include <string>

class MainApp;

struct HeadlessPhotoOptions {
    std::string photo;
    std::string exportPath;
    std::string resourceDir;
    /// When set, the screen after the export as a PNG.
    std::string screenPng;
    int width = 1280;
    int height = 720;
    int frames = 3000;
    /// Frames to wait for the terrain of the photo's place before exporting
    /// without it.
    int dataFrames = 600;
    /// The capture's byte order.
    bool bgraCapture = true;
};

/// Imports the photo, opens it on the photo screen, exports it labelled to
/// `exportPath`; 0 on success, 1 on an error.
int runHeadlessPhoto(MainApp& app, const HeadlessPhotoOptions& options);
