/*
** The animation player of the user-interface stand-in: ShowAnimationDialog plays the paths it is given
** in 3D through the full-host module's animation services (their slots 3976 to 4128), as the outside
** module's player does, without a window or a clock. It makes an animation with one AnimationPath per
** path (the path's sub-reports with their colours), makes the animation layer, hides the paths' layers,
** and for every frame sets each path's current point and calls start frame, draw or move, finish frame.
** Unless the script asks to keep them, it then drops the references and puts the layers back.
**
** Around the frames, when the host offers its view services (slots 3992 to 4216), it saves the viewport's
** visual style and the user's view as the base view, computes the default view (aspect ratio 1.5, the
** first point's height) and sets the animation view; each frame then sets the view of the camera the
** script asks for (slot 4056) on the first path; at the end, also when a frame service answers a cancel
** (0), the base view and the visual style are put back.
**
** Records: the Animation, its AnimationPath and AnimationSubReport records live only while the dialog
** plays; they are made and freed through the engine's memory slots (40, 48, 56). The host's lists in
** an AnimationPath (references, changed layers) own nothing, so freeing them leaves a kept animation's
** references and hidden layers in the drawing. The camera lives on the player's stack.
**
** Surprising on purpose: a single frame shows the path's last point (the frame formula divides by the
** frame count less one). A fixed camera stands where the tracking camera of the same offsets stands at
** the first frame and then keeps looking at the vehicle.
*/
#include "HOST/VRX/VRX_AnimationCameras.h"
#include "clay/CLAY_REPORTS.h"
#include "clay/CLAY_SETTINGS.h"
#include "drv/DRV_PATH.h"
#include "inc/GlobalVariables.h"
#include "inc/StructIDs.h"
#include "platform/ui/UI_Player.h"
#include "platform/win/WinString.h"

#include <algorithm>
#include <charconv>
#include <cmath>
#include <string>
#include <vector>

namespace {

constexpr int32_t kServiceAbsent = -11;
constexpr int32_t kDefaultFrames = 12;
constexpr int32_t kMostFrames = 100000;
constexpr double kAnimationAspectRatio = 1.5;
const char *const kSource = __FILE__;

// The full-host module's animation services and the engine's memory functions, from their slots.
struct Services {
  int32_t (*drop)(AnimationPath *, int32_t);
  int32_t (*drawOrMove)(AnimationPath *, int32_t, int32_t);
  int32_t (*hide)(AnimationPath *);
  int32_t (*restore)(AnimationPath *);
  int32_t (*start)();
  int32_t (*finish)(Animation *, int32_t);
  int32_t (*layer)(DrawingSettings *, int32_t);
  void *(*allocate)(int16_t, int32_t, const char *, int32_t);
  int32_t (*release)(void *, const char *, int32_t);
  int32_t (*releaseList)(void *, void (*)(void *), const char *, int32_t);
};

// The host's view services, each optional: a host without them plays in the view it has.
struct ViewServices {
  int32_t (*saveBase)(double, double);
  int32_t (*restoreBase)(double);
  int32_t (*setView)(double, AnimationView *);
  int32_t (*saveViewport)();
  int32_t (*restoreViewport)();
  int32_t (*camera)(AnimationPath *, AnimationPath *, PathPoint *, double, AnimationCamera *);
};

template <typename F>
bool Take(F *&function, uint32_t offset, uint32_t goneFlag) {
  function = reinterpret_cast<F *>(UILiveSlot(offset, goneFlag));
  return function != nullptr;
}

bool FindServices(Services *s) {
  bool all = Take(s->drop, 3976, GONE_HOSTVRX);
  all = Take(s->drawOrMove, 3984, GONE_HOSTVRX) && all;
  all = Take(s->hide, 4032, GONE_HOSTVRX) && all;
  all = Take(s->restore, 4040, GONE_HOSTVRX) && all;
  all = Take(s->start, 4072, GONE_HOSTVRX) && all;
  all = Take(s->finish, 4080, GONE_HOSTVRX) && all;
  all = Take(s->layer, 4128, GONE_HOSTVRX) && all;
  all = Take(s->allocate, SLOT_AllocateMemory, GONE_CLAY) && all;
  all = Take(s->release, SLOT_ReleaseMemory, GONE_CLAY) && all;
  return Take(s->releaseList, SLOT_ReleaseListMemory, GONE_CLAY) && all;
}

ViewServices FindViewServices() {
  ViewServices v{};
  Take(v.saveBase, 3992, GONE_HOSTVRX);
  Take(v.restoreBase, 4000, GONE_HOSTVRX);
  Take(v.setView, 4088, GONE_HOSTVRX);
  Take(v.saveViewport, 4208, GONE_HOSTVRX);
  Take(v.restoreViewport, 4216, GONE_HOSTVRX);
  Take(v.camera, 4056, GONE_HOSTVRX);
  return v;
}

// Appends a record at the end of list (the record is in no list).
void Append(void *record, LinkedList *list) {
  auto *r = static_cast<StructHeader *>(record);
  r->OwnerList = list;
  r->Prev = list->Tail;
  r->Next = nullptr;
  if (list->Tail) static_cast<StructHeader *>(list->Tail)->Next = r;
  else list->Head = r;
  list->Tail = r;
}

template <typename T>
T *NewRecord(const Services &s, int16_t id, LinkedList *list) {
  auto *record = static_cast<T *>(s.allocate(id, int32_t(sizeof(T)), kSource, __LINE__));
  if (record && list) Append(record, list);
  return record;
}

void ReleaseList(const Services &s, LinkedList *list) {
  if (list->Head) s.releaseList(list->Head, nullptr, kSource, __LINE__);
  *list = LinkedList{};
}

// The path's sub-reports as the animation shows them: kind, enabled flag and forward outline colour.
bool AddSubReports(const Services &s, AnimationPath *animated, const PathHeader *path) {
  for (auto *m = static_cast<MainReport *>(path->MainReports.Head); m; m = static_cast<MainReport *>(m->Header.Next))
    for (auto *h = static_cast<SubReport_Header *>(m->SubReports.Head); h;
         h = static_cast<SubReport_Header *>(h->Header.Next)) {
      auto *sub = NewRecord<AnimationSubReport>(s, STRUCTID_AnimationSubReport, &animated->AnimationSubReports);
      if (!sub) return false;
      sub->SubReportType = h->Header.StructID;
      sub->Enabled = (h->Flags & 1) ? 1 : 0;
      sub->Colour = h->DiscreteOutlineAttributes.Attribute[0].Colour;
    }
  return true;
}

// Frees the animation with its paths and their lists.
void DropPlayedAnimation(const Services &s, Animation *animation) {
  if (!animation) return;
  for (auto *a = static_cast<AnimationPath *>(animation->AnimationPaths.Head); a;
       a = static_cast<AnimationPath *>(a->Header.Next)) {
    ReleaseList(s, &a->AnimationSubReports);
    ReleaseList(s, &a->AnimationDelays);
    ReleaseList(s, &a->InsertedObjects);
    ReleaseList(s, &a->ChangedLayers);
  }
  ReleaseList(s, &animation->AnimationPaths);
  s.release(animation, kSource, __LINE__);
}

enum class CameraKind { kNone, kTracking, kDriver, kFixed };

struct PlayOptions {
  int32_t frames = kDefaultFrames;
  int32_t keep = 0;
  CameraKind camera = CameraKind::kNone;
  // Metres and millimetres; the look as a camera target kind.
  double along = 10.0, lateral = 0.0, height = 2.0, lens = 50.0;
  int32_t look = AnimationCamera::StraightAhead;
  int32_t mirror = 0;
};

// A finite number written without the locale (the whole word after the key); false for anything else.
bool ReadReal(const std::u16string &word, size_t from, double *value) {
  std::string text;
  for (size_t i = from; i < word.size(); ++i) {
    if (word[i] > 0x7F) return false;
    text.push_back(char(word[i]));
  }
  double v = 0.0;
  const auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), v);
  if (error != std::errc() || end != text.data() + text.size() || !std::isfinite(v)) return false;
  *value = v;
  return true;
}

// "frames=<n> keep=<0|1> camera=<tracking|driver|fixed|none> along= lateral= height= lens=
// look=<ahead|left|right|path> mirror=<0|1>", in any order; a word it does not know, or a value out of
// range, leaves the default.
PlayOptions ReadPlayOptions(const std::u16string &values) {
  PlayOptions options;
  const struct {
    std::u16string key;
    double *target, low, high;
  } reals[] = {{u"along=", &options.along, -1e6, 1e6},
               {u"lateral=", &options.lateral, -1e6, 1e6},
               {u"height=", &options.height, -1e6, 1e6},
               {u"lens=", &options.lens, 1.0, 1e4}};
  const struct {
    std::u16string word;
    CameraKind kind;
  } cameras[] = {{u"camera=none", CameraKind::kNone},
                 {u"camera=tracking", CameraKind::kTracking},
                 {u"camera=driver", CameraKind::kDriver},
                 {u"camera=fixed", CameraKind::kFixed}};
  const struct {
    std::u16string word;
    int32_t target;
  } looks[] = {{u"look=ahead", AnimationCamera::StraightAhead},
               {u"look=left", AnimationCamera::LookLeft},
               {u"look=right", AnimationCamera::LookRight},
               {u"look=path", AnimationCamera::AlongPath}};
  const struct {
    std::u16string key;
    int32_t *target, low, high;
  } keys[] = {{u"frames=", &options.frames, 1, kMostFrames}, {u"keep=", &options.keep, 0, 1},
              {u"mirror=", &options.mirror, 0, 1}};
  size_t at = 0;
  while (at < values.size()) {
    const size_t end = std::min(values.find(u' ', at), values.size());
    const std::u16string word = values.substr(at, end - at);
    for (const auto &k : keys) {
      size_t from = k.key.size();
      int32_t value = 0;
      if (word.rfind(k.key, 0) == 0 && UIReadWholeNumber(word, &from, &value) && value >= k.low && value <= k.high)
        *k.target = value;
    }
    for (const auto &r : reals) {
      double value = 0.0;
      if (word.rfind(r.key, 0) == 0 && ReadReal(word, r.key.size(), &value) && value >= r.low && value <= r.high)
        *r.target = value;
    }
    for (const auto &c : cameras)
      if (word == c.word) options.camera = c.kind;
    for (const auto &l : looks)
      if (word == l.word) options.look = l.target;
    at = end + 1;
  }
  return options;
}

// The camera the options ask for (none: location kind 4, which sets no view).
AnimationCamera CameraOf(const PlayOptions &options) {
  AnimationCamera camera;
  camera.Location = AnimationCamera::NoCameraView;
  camera.Lens = options.lens;
  camera.AlongOffset = options.along;
  camera.LateralOffset = options.lateral;
  camera.HeightOffset = options.height;
  camera.VehicleTarget = AnimationCamera::TheUnitsLocation;
  switch (options.camera) {
    case CameraKind::kTracking:
    case CameraKind::kFixed:
      camera.Location = AnimationCamera::Tracking;
      camera.Target = AnimationCamera::VehicleOnPath;
      break;
    case CameraKind::kDriver:
      camera.Location = AnimationCamera::DriversEye;
      camera.Target = options.look;
      camera.MirrorFlags = options.mirror ? AnimationCamera::MirrorViewWhenReversing : 0;
      break;
    case CameraKind::kNone:
      break;
  }
  return camera;
}

}  // namespace

int32_t UIAnimationPointIndex(int32_t frame, int32_t frames, int32_t count) {
  if (count <= 0) return -1;
  if (frames <= 1) return count - 1;
  const int64_t span = int64_t(frames) - 1;
  return int32_t((2 * int64_t(frame) * (count - 1) + span) / (2 * span));
}

int32_t UIPlayAnimation(PathHeader *const *paths, int32_t count) {
  UIRecordCall(WFormatString(u"ShowAnimationDialog(%d)", count));
  std::u16string values;
  const PlayOptions options = UITakeDialogValues(u"ShowAnimationDialog", &values) ? ReadPlayOptions(values) : PlayOptions();
  std::vector<PathHeader *> played;
  for (int32_t i = 0; paths && i < count; ++i)
    if (paths[i] && paths[i]->HostData.Settings) played.push_back(paths[i]);
  if (played.empty()) return 1;
  Services s{};
  if (!FindServices(&s)) return kServiceAbsent;
  DrawingSettings *settings = played.front()->HostData.Settings;

  auto *animation = NewRecord<Animation>(s, STRUCTID_Animation, nullptr);
  if (!animation) return -1;
  animation->AnimateIn3D = 1;
  // Each path's points in order, so that a frame finds its point at once.
  std::vector<std::vector<PathPoint *>> points;
  for (PathHeader *path : played) {
    auto *animated = NewRecord<AnimationPath>(s, STRUCTID_AnimationPath, &animation->AnimationPaths);
    if (!animated || !AddSubReports(s, animated, path)) {
      DropPlayedAnimation(s, animation);
      return -1;
    }
    animated->ID = ++animation->CurrentIDCounter;
    animated->Path = path;
    animated->PathID = path->HostData.ID;
    points.emplace_back();
    for (auto *p = static_cast<PathPoint *>(path->Points.Head); p; p = static_cast<PathPoint *>(p->Header.Next))
      points.back().push_back(p);
  }
  if (s.layer(settings, 1) != 1) {
    DropPlayedAnimation(s, animation);
    return -1;
  }
  auto each = [&](auto step) {
    size_t i = 0;
    for (auto *a = static_cast<AnimationPath *>(animation->AnimationPaths.Head); a;
         a = static_cast<AnimationPath *>(a->Header.Next), ++i)
      step(a, points[i]);
  };
  each([&](AnimationPath *a, const std::vector<PathPoint *> &) { s.hide(a); });
  const ViewServices views = FindViewServices();
  const bool viewed = views.saveBase && views.restoreBase && views.setView && views.saveViewport && views.restoreViewport;
  if (viewed) {
    const PathPoint *first = points.front().empty() ? nullptr : points.front().front();
    views.saveViewport();
    views.saveBase(kAnimationAspectRatio, first ? first->FrontPathLocationPoint.z : 0.0);
    views.setView(kAnimationAspectRatio, nullptr);
  }
  AnimationCamera camera = CameraOf(options);
  auto *followed = static_cast<AnimationPath *>(animation->AnimationPaths.Head);
  int32_t shown = 0;
  for (int32_t f = 0; f < options.frames; ++f) {
    each([&](AnimationPath *a, const std::vector<PathPoint *> &pts) {
      const int32_t index = UIAnimationPointIndex(f, options.frames, int32_t(pts.size()));
      a->CurrentPoint = index < 0 ? nullptr : pts[size_t(index)];
    });
    // A frame service that answers 0 is the user cancelling: the animation stops and is tidied up.
    if (s.start() == 0) break;
    bool cancelled = false;
    each([&](AnimationPath *a, const std::vector<PathPoint *> &) { cancelled = s.drawOrMove(a, 0, 0) == 0 || cancelled; });
    if (views.camera && options.camera != CameraKind::kNone) {
      views.camera(followed, followed, followed->CurrentPoint, kAnimationAspectRatio, &camera);
      // The fixed camera stays where the first frame's tracking camera stood.
      if (options.camera == CameraKind::kFixed) camera.Location = AnimationCamera::Fixed;
    }
    cancelled = s.finish(animation, 0) == 0 || cancelled;
    ++shown;
    if (cancelled) break;
  }
  if (viewed) {
    views.restoreBase(kAnimationAspectRatio);
    views.restoreViewport();
  }
  if (!options.keep) {
    each([&](AnimationPath *a, const std::vector<PathPoint *> &) { s.drop(a, 0); });
    each([&](AnimationPath *a, const std::vector<PathPoint *> &) { s.restore(a); });
    s.layer(settings, 0);
  }
  UIRecordCall(WFormatString(u"AnimationPlayed(%d, %d)", shown, options.keep));
  DropPlayedAnimation(s, animation);
  return 1;
}
