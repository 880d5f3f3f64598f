#pragma once

#include <string>

class MainApp;

/// The shell's part of the live screen's shutter: on "camera snapshot" it
/// saves the screen as the photo in the documents' photos folder and
/// reports it back as the bridge does (the live screen then has the camera
/// controller write the photo's sidecar). Returns whether the command was
/// this one.
bool handleCameraSnapshotCommand(MainApp& app, const std::string& command);
