/*
 * Builds the parameter table of a new camera as a flat list of rows, each with a dotted name, a
 * value and, for some, a rule for the values it may take. The family selects one Model, and four
 * functions append their rows from it in turn. What differs between the families is kept in the
 * two Model constants, so the functions themselves have no branches on the family.
 */
#include "tools/camera/cgi/factory_settings.h"

#include <initializer_list>

namespace tolvik::sim {
namespace {

// A rule is a kind and its arguments, split by bars: select lists its options with commas, range
// gives the lowest and highest value.
constexpr const char* kYesNo = "select|yes,no";
constexpr const char* kByte = "range|0|255";
constexpr const char* kText = "text";
// Sets both the zone count that the camera reports and the number of zone groups, so the two
// cannot drift apart.
constexpr int kMotionZones = 4;

// What tells the families apart.
struct Model {
  const char* name;
  const char* brand;
  const char* hardware;
  const char* firmware;
  const char* mac;
  const char* video_standard;
  // This and resolutions hold complete rules, ready to be used as the choices of a row. AddStream
  // starts both families on h264, so each codecs list has to offer it.
  const char* codecs;
  const char* resolutions;
  // The initial value for every codec, and so it has to be one of the resolutions above.
  const char* resolution;
  const char* audio_codec;
  const char* rtsp_login;
  // Inputs and outputs are counts: they are reported in System.Info and also decide how many
  // channel rows AddEvents creates.
  int inputs;
  int outputs;
  int ptz_id;
};

constexpr Model kDome{.name = "DIZ5500",
                      .brand = "DAZE",
                      .hardware = "A2",
                      .firmware = "1.8.4",
                      .mac = "02:00:00:00:55:00",
                      .video_standard = "NTSC",
                      .codecs = "select|mjpeg,mpeg4,h264",
                      .resolutions = "select|qcif,qvga,cif,vga,4cif,d1",
                      .resolution = "qcif",
                      .audio_codec = "ulaw",
                      .rtsp_login = "basic",
                      .inputs = 2,
                      .outputs = 2,
                      .ptz_id = 1};

constexpr Model kFixed{.name = "VOZ2100",
                       .brand = "Tolvik",
                       .hardware = "B1-DMVA2",
                       .firmware = "2.3.1",
                       .mac = "02:00:00:00:21:00",
                       .video_standard = "CMOS 1080p",
                       .codecs = "select|mjpeg,h264",
                       .resolutions = "select|320x180,480x270,640x360,800x450,1280x720,1920x1080",
                       .resolution = "320x180",
                       .audio_codec = "alaw",
                       .rtsp_login = "digest",
                       .inputs = 1,
                       .outputs = 1,
                       .ptz_id = 0};

using Rows = std::vector<Parameter>;

// Joins group and member with a dot: "MD.Ch0.Z0" and "enable" become "MD.Ch0.Z0.enable". Rows are
// appended without a look at what is there, so a group may be filled over several calls, but a
// repeated name would give two rows. Values are not compared with their choices either.
void AddGroup(Rows& rows, const std::string& group, std::initializer_list<Parameter> members) {
  for (const Parameter& member : members) {
    rows.push_back({group + "." + member.name, member.value, member.choices});
  }
}

void AddSystem(Rows& rows, const Model& model) {
  AddGroup(rows, "Brand", {{"brand", model.brand}, {"prodshortname", model.name}});
  AddGroup(rows, "Version", {{"firmware", model.firmware}, {"hardware", model.hardware}});
  AddGroup(rows, "System.Info",
           {{"nbrofvideoin", "1"},
            {"nbrofdi", std::to_string(model.inputs)},
            {"nbrofdo", std::to_string(model.outputs)},
            {"option.ptzcam", "none"}});
  AddGroup(rows, "System.Status", {{"VideoIn.Ch0.standard", model.video_standard}});
  AddGroup(rows, "System.DateTime",
           {{"syncsource", "rtc", "select|rtc,ntp"},
            {"syncnow", "", "select|rtc,ntp"},
            {"NTP.nbrofserver", "1"},
            {"NTP.s0", "time.example", kText},
            {"TZ.name", "CET", kText}});
  AddGroup(rows, "Network", {{"eth0.mac", model.mac}, {"dns0", "0.0.0.0", kText}});
  AddGroup(rows, "UART", {{"nbrofchannel", "1"}});
  AddGroup(rows, "PTZ", {{"id", std::to_string(model.ptz_id)}});
}

void AddPicture(Rows& rows) {
  // The five settings share one value and range, so each pass adds a single row to the same group.
  for (const char* name : {"brightness", "contrast", "hue", "saturation", "sharpness"}) {
    AddGroup(rows, "VideoIn.Ch0.color", {{name, "128", kByte}});
  }
  AddGroup(rows, "BITXT.Ch0.St0",
           {{"enable", "no", kYesNo},
            {"Date0.enable", "yes", kYesNo},
            {"Time0.enable", "yes", kYesNo},
            {"Name0.enable", "no", kYesNo},
            {"Rect0.enable", "no", kYesNo},
            {"Rect0.position", "0:0", kText},
            {"Rect0.size", "0x0", kText},
            {"Rect0.fill", "255,255,255", kText},
            {"Rect0.alpha", "128", kByte}});
}

void AddStream(Rows& rows, const Model& model) {
  const std::string video = "VideoCodec.Ch0.St0";
  AddGroup(rows, video, {{"standard", "h264", model.codecs}});
  // These rows exist in both families, though only the dome lists mpeg4 among its codecs. The
  // leading dot belongs to the suffix because it is joined straight to the video prefix.
  for (const char* codec : {".mjpeg", ".mpeg4", ".h264"}) {
    AddGroup(rows, video + codec,
             {{"resolution", model.resolution, model.resolutions}, {"maxfps", "10", "range|1|30"}});
  }
  AddGroup(rows, video + ".mjpeg", {{"quality", "63", "range|0|100"}});
  // Rate control applies to these two codecs, while mjpeg has the quality row above in its place.
  for (const char* codec : {".mpeg4", ".h264"}) {
    AddGroup(rows, video + codec,
             {{"bitratectrl", "cbr", "select|cbr,vbr"}, {"qvalue", "128", "range|1|255"}});
  }
  AddGroup(rows, "AudioIn",
           {{"nbrofchannel", "1"},
            {"Ch0.enable", "yes", kYesNo},
            {"Ch0.adc.codec", model.audio_codec, "select|ulaw,alaw"},
            {"Ch0.adc.frequency", "16000", "select|8000,16000"}});
  AddGroup(rows, "AudioOut", {{"nbrofchannel", "1"}, {"Ch0.enable", "yes", kYesNo}});
  // There is no port row here, nor in AudioOut or Event.Notify.tcp: the Camera constructor sets
  // those three once its ports are known.
  AddGroup(rows, "Server.RTSP.S0",
           {{"login", model.rtsp_login},
            {"Unicast.RTP0.includeaudio", "no", kYesNo},
            {"Unicast.RTP0.includemeta", "no", kYesNo},
            {"Unicast.RTP0.url", "live"}});
}

void AddEvents(Rows& rows, const Model& model) {
  AddGroup(rows, "Event.Notify.tcp", {{"enable", "no", kYesNo}});
  // Camera builds the same names in InputName to read and change an input, so the spelling must
  // match in both places. "close" is the state at rest and sets the input's bit in event records.
  for (int i = 0; i < model.inputs; ++i) {
    AddGroup(rows, "DIDO.DI.Ch" + std::to_string(i), {{"trig", "close"}});
  }
  for (int i = 0; i < model.outputs; ++i) {
    AddGroup(rows, "DIDO.DO.Ch" + std::to_string(i), {{"trig", "off", "select|on,off"}});
  }
  AddGroup(rows, "MD", {{"enable", "no", kYesNo}, {"Ch0.nbrofzone", std::to_string(kMotionZones)}});
  // Just the first zone starts enabled. Motion is reported according to MD.enable, which is off,
  // so this alone has no effect on the camera's messages.
  for (int i = 0; i < kMotionZones; ++i) {
    AddGroup(rows, "MD.Ch0.Z" + std::to_string(i),
             {{"enable", i == 0 ? "yes" : "no", kYesNo},
              {"position", "1000:2000,9000:2000,9000:8000,1000:8000", kText},
              {"sensitivity", "102", kByte},
              {"objectsize", "51", "range|1|255"}});
  }
  AddGroup(rows, "VCA.Ch0",
           {{"enable", "yes", kYesNo},
            {"nbrofrule", "2"},
            {"Rl0.name", "Gate", kText},
            {"Rl0.type", "line"},
            {"Rl1.name", "Loitering", kText},
            {"Rl1.type", "dwell"},
            {"Tp.enable", "yes", kYesNo}});
}

}  // namespace

Parameters FactorySettings(Family family) {
  // Any family other than kZidIzo gets the fixed model, so a new one needs its own case here.
  const Model& model = family == Family::kZidIzo ? kDome : kFixed;
  Rows rows;
  AddSystem(rows, model);
  AddPicture(rows);
  AddStream(rows, model);
  AddEvents(rows, model);
  return Parameters(std::move(rows));
}

}  // namespace tolvik::sim
