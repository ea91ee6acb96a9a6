// From the host's signed speeds to the camera's, which run from -100 to 100.
#pragma once

namespace tolvik {

// Maps 1 to 64 onto 1 to 100, and the same below zero. Not for 0.
int ScaleSpeed(int speed);

int ConvertPanSpeed(int speed);
int ConvertTiltSpeed(int speed);
// The host's zoom speeds run from 1 to 4.
int ConvertZoomSpeed(int speed);

}  // namespace tolvik
