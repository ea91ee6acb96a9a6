#include "camera/ptz/ptz_settings.h"

namespace tolvik {
namespace {

constexpr int kMaxPresets = 64;

void ApplyPreset(PtzSettings& settings, const TiXmlElement& preset) {
  const std::optional<std::string_view> name = TextAttribute(preset, "Name");
  const std::optional<int> number = IntAttribute(preset, "Number");
  if (!name || !number) return;
  settings.preset_names[*number] = *name;
  for (const TiXmlElement& stop : Children(preset, "Tour")) {
    const int position = IntAttribute(stop, "Position").value_or(0);
    if (position >= 1 && position <= PtzTour::kPositions) {
      settings.tour.presets[position - 1] = *number;
    }
  }
}

void ApplyPresets(PtzSettings& settings, const TiXmlElement& presets) {
  PtzTour& tour = settings.tour;
  settings.preset_names.clear();
  tour.presets.fill(0);
  for (const TiXmlElement& preset : Children(presets, "Preset")) ApplyPreset(settings, preset);

  if (const std::optional<int> enabled = IntAttribute(presets, "TourEnabled")) {
    tour.enabled = *enabled != 0;
    tour.dwell_seconds = IntAttribute(presets, "TourDwell").value_or(tour.dwell_seconds);
    tour.idle_seconds = IntAttribute(presets, "TourIdle").value_or(tour.idle_seconds);
  }
}

}  // namespace

bool PtzSettings::Apply(const TiXmlElement& ptz) {
  const std::optional<int> new_enabled = IntAttribute(ptz, "Enabled");
  if (new_enabled) enabled = *new_enabled != 0;
  const TiXmlElement* presets = ptz.FirstChildElement("Presets");
  if (presets) ApplyPresets(*this, *presets);
  return new_enabled || presets;
}

void PtzSettings::Describe(TiXmlElement& ptz) const {
  SetAttributes(ptz, {{"Enabled", enabled}});
  TiXmlElement& presets = AddElement(ptz, "Presets",
                                     {{"TourEnabled", tour.enabled},
                                      {"TourDwell", tour.dwell_seconds},
                                      {"TourIdle", tour.idle_seconds},
                                      {"TourMax", PtzTour::kPositions},
                                      {"MaxPresets", kMaxPresets}});
  for (const auto& [number, name] : preset_names) {
    TiXmlElement& preset = AddElement(presets, "Preset", {{"Number", number}, {"Name", name}});
    for (int index = 0; index < PtzTour::kPositions; ++index) {
      if (tour.presets[index] == number) AddElement(preset, "Tour", {{"Position", index + 1}});
    }
  }
}

}  // namespace tolvik
