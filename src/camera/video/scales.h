// Between the host's percentages and the camera's values from 0 to 255. Each direction truncates.
#pragma once

namespace tolvik {

// A percentage outside 0 to 100 counts as the nearest of the two.
int PercentToCamera(int percent);
int CameraToPercent(int value);

// The camera's motion sensitivity is a threshold: it falls as the host's rises.
int SensitivityToCamera(int percent);

// These two undo the truncation, so the host gets back nearly every value that it has set.
int SensitivityToHost(int sensitivity);
int ObjectSizeToHost(int object_size);

}  // namespace tolvik
