#include "objects/sound/Audio.h"

#include <AL/al.h>
#include <AL/alc.h>
#include <AL/alut.h>
#include <GL/glew.h>
#include <GL/glu.h>

#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <mutex>
#include <unordered_map>

#include "api/IOperaEngine.h"
#include "api/IScene.h"
#include "api/iTirvaneEngine.h"
#include "objects/sound/AudioOpera.h"
#include "scenegraph/geometry/SGDebugDraw.h"
#include "scenegraph/nodes/SGNode.h"

namespace {

CMemManager& MemManagerOf(TirvaneEngineAPI::iTirvaneEngine* engine) {
  CMemManager* manager = engine ? engine->GetMemManager() : nullptr;
  if (!manager) manager = CMemManager::getSingletonPtr();
  if (!manager) FatalExit("CAudioBuf: no memory manager", "Failed");
  return *manager;
}

// The sound library's decoders need it once per process; no context of its
// own is made (the engine's OpenAL context is used).
bool InitSoundDecoders() {
  static const bool ready = [] {
    if (alutInitWithoutContext(nullptr, nullptr)) return true;
    std::printf("The sound file decoders could not be started: %s\n", alutGetErrorString(alutGetError()));
    return false;
  }();
  return ready;
}

// The PCM data of a sound file in memory of our own (new[]), or null with
// the reason in problem (left empty when only the sound device is missing:
// the decoders then read nothing, whatever the file).
struct DecodedSound {
  unsigned char* data = nullptr;
  ALenum format = 0;
  ALsizei size = 0;
  ALfloat frequency = 0.0f;
  std::string problem;
};

// The largest sound file that is read: the decoders read a file whole into
// memory (a raw file, or a data chunk that claims the whole file) and the
// sound is copied once more, so a larger file would take gigabytes. A
// quarter of an hour of stereo CD sound fits.
constexpr std::uintmax_t kMaxSoundFileBytes = std::uintmax_t{256} << 20;

DecodedSound DecodeSoundFile(const char* file) {
  DecodedSound out;
  if (!file) return out;
  // Only plain files: a pipe or a device would block the load or never end.
  std::error_code ec;
  const std::filesystem::file_status status = std::filesystem::status(file, ec);
  if (status.type() == std::filesystem::file_type::not_found) {
    out.problem = "the file is missing";
  } else if (ec) {
    out.problem = "the file cannot be reached (" + ec.message() + ")";
  } else if (status.type() != std::filesystem::file_type::regular) {
    out.problem = "it is no regular file";
  } else if (const std::uintmax_t bytes = std::filesystem::file_size(file, ec); ec) {
    out.problem = "the file cannot be reached (" + ec.message() + ")";
  } else if (bytes > kMaxSoundFileBytes) {
    out.problem = "it is too large for a sound (more than " + std::to_string(kMaxSoundFileBytes >> 20) + " MB)";
  }
  if (!out.problem.empty() || !InitSoundDecoders()) return out;
  ALenum format = 0;
  ALsizei size = 0;
  ALfloat frequency = 0.0f;
  void* decoded = alutLoadMemoryFromFile(file, &format, &size, &frequency);
  if (!decoded) {
    const ALenum error = alutGetError();
    if (error != ALUT_ERROR_NO_CURRENT_CONTEXT)
      out.problem = std::string("it is no sound file that can be read (") + alutGetErrorString(error) + ")";
    return out;
  }
  if (size <= 0) {
    out.problem = "it holds no sound";
  } else {
    out.data = new (std::nothrow) unsigned char[static_cast<size_t>(size)];
    if (out.data) {
      std::memcpy(out.data, decoded, static_cast<size_t>(size));
      out.format = format;
      out.size = size;
      out.frequency = frequency;
    } else {
      out.problem = "there is not enough memory for its sound";
    }
  }
  std::free(decoded);
  return out;
}

bool IsPlaying(ALuint source) {
  ALint state = AL_INITIAL;
  alGetSourcei(source, AL_SOURCE_STATE, &state);
  return state == AL_PLAYING;
}

}  // namespace

std::string SoundTitleOfPath(const std::string& path) {
  const size_t slash = path.find_last_of("\\/");
  const size_t begin = slash == std::string::npos ? 0 : slash + 1;
  const size_t dot = path.rfind('.');
  if (dot == std::string::npos || dot < begin) return std::string();
  return path.substr(begin, dot - begin);
}

std::string SilentSoundsMessage(const std::vector<const CAudioBuf*>& buffers, const std::string& file) {
  constexpr size_t kMaxLines = 12;
  std::string lines;
  size_t count = 0;
  for (const CAudioBuf* buffer : buffers) {
    if (!buffer || buffer->m_Problem.empty()) continue;
    if (++count <= kMaxLines)
      lines += "\n\"" + (buffer->m_Path.empty() ? buffer->m_Title : buffer->m_Path) + "\": " + buffer->m_Problem;
  }
  if (count == 0) return {};
  if (count > kMaxLines) lines += "\n... and " + std::to_string(count - kMaxLines) + " more";
  std::string text = file.empty() ? std::string() : file + ":\n";
  text += count == 1 ? "A sound stays silent; it keeps its sound file's name and is saved as it is:"
                     : "Some sounds stay silent; they keep their sound files' names and are saved as they are:";
  return text + lines;
}

// ---- CAudioBuf ------------------------------------------------------------------------------

CAudioBuf::CAudioBuf(TirvaneEngineAPI::iTirvaneEngine* engine)
    : CMemObject(MemManagerOf(engine), true), m_pEngine(engine), m_Guid(NewGuid()) {}

CAudioBuf::CAudioBuf(TirvaneEngineAPI::iTirvaneEngine* engine, const char* file, std::string title, std::string path)
    : CAudioBuf(engine) {
  m_bFromFile = true;
  // Title and path stay whatever becomes of the data (a file missing for
  // now, or no sound device): a save then keeps the sounds' link to their
  // file, and the scene opened again reads it when it is back.
  m_Title = std::move(title);
  m_Path = std::move(path);
  DecodedSound sound = DecodeSoundFile(file);
  if (!sound.data) {
    m_bInMem = false;
    m_Problem = std::move(sound.problem);
    if (!m_Problem.empty()) std::printf("Sound file \"%s\" cannot be read (%s); the sound stays silent\n", file, m_Problem.c_str());
    return;
  }
  AdoptData(sound.data, sound.size);
  m_nFormat = sound.format;
  m_nFrequency = static_cast<int32_t>(sound.frequency);
  UploadToAL();
}

CAudioBuf::~CAudioBuf() {
  if (m_nALName != 0) alDeleteBuffers(1, &m_nALName);
  ClearDataInMemAndDisk();
  FreeMemData();
}

void CAudioBuf::FreeMemData() {
  delete[] static_cast<unsigned char*>(m_pData);
  m_pData = nullptr;
}

void CAudioBuf::AllocMemData() {
  FreeMemData();
  const size_t bytes = GetSizeInByte();
  m_pData = bytes > 0 ? new (std::nothrow) unsigned char[bytes] : nullptr;
}

void CAudioBuf::AdoptData(void* data, int32_t size) {
  FreeMemData();
  m_pData = data;
  m_nSize = data ? size : 0;
  m_bInMem = data != nullptr;
  SetModify(true);
}

bool CAudioBuf::UploadToAL() {
  // Without a sound device nothing plays, whatever the data.
  if (!alcGetCurrentContext()) return false;
  if (m_nALName == 0) {
    alGetError();
    ALuint name = 0;
    alGenBuffers(1, &name);
    if (alGetError() != AL_NO_ERROR || name == 0) return false;
    m_nALName = name;
  }
  void* data = GetData();
  if (!data || m_nSize <= 0) {
    m_Problem = "there is no sound data for it";
    return false;
  }
  alGetError();
  alBufferData(m_nALName, m_nFormat, data, m_nSize, m_nFrequency);
  if (const ALenum error = alGetError(); error != AL_NO_ERROR) {
    const ALchar* text = alGetString(error);
    m_Problem = std::string("the sound device refused its sound data (") + (text ? text : "an OpenAL error") + ")";
    return false;
  }
  m_Problem.clear();
  ALint channels = 1;
  alGetBufferi(m_nALName, AL_CHANNELS, &channels);
  m_bStereo = channels > 1;
  return true;
}

void CAudioBuf::LoadMemory() {
  if (m_pData) m_bInMem = true;
  UploadToAL();
  if (m_bInMem) PutToDisk();
}

// ---- CAudio ---------------------------------------------------------------------------------

CAudio::CAudio() : Attatchment(ATT_SOUND), m_Direction(std::sin(1.0f), std::cos(1.0f), 0.0f) {}

ref_pointer<Attatchment> CAudio::Clone() {
  ref_pointer<CAudio> copy = new CAudio(*this);
  copy->m_FileName.clear();
  copy->Parents().clear();
  copy->ParentGUIDs().clear();
  return copy.get();
}

void CAudio::Transform(MATH_LIB::Matrixd m) {
  m_Position = m_Position * m;
  m_Direction = m.transform3x3(m_Direction);
  m_Direction.normalize();
}

SGBoundingBox CAudio::GetAttBoundingBox() {
  const float h = 0.1f * m_fSize;
  return SGBoundingBox(m_Position - VERTEX3D(h, h, h), m_Position + VERTEX3D(h, h, h));
}

ref_pointer<TirvaneEngineAPI::OperateableObject> CAudio::CreateOpera(TirvaneEngineAPI::IScene& scene) {
  auto* manager = dynamic_cast<CSoundManager*>(scene.GetObjectManager(ATT_SOUND).get());
  return new CAudioObject(this, &scene, manager);
}

namespace {

// A wire cone of GLU (apex at z = height, base at z = 0).
void DrawWireCone(float baseRadius, float height) {
  GLUquadric* quadric = gluNewQuadric();
  if (!quadric) return;
  gluQuadricDrawStyle(quadric, GLU_LINE);
  gluCylinder(quadric, baseRadius, 0.0, height, 20, 1);
  gluDeleteQuadric(quadric);
}

float ConeAngleDegrees(float angle) { return angle >= 180.0f ? 360.0f - angle : angle; }

// Front faces filled, back faces as lines, thin lines, and the matrix
// pushed and moved to the marker's place; the caller pops it.
void PushMarkerFrame(const VERTEX3D& at) {
  glPolygonMode(GL_FRONT, GL_FILL);
  glPolygonMode(GL_BACK, GL_LINE);
  glLineWidth(1.0f);
  glPushMatrix();
  glTranslatef(at.x, at.y, at.z);
}

}  // namespace

void CAudio::DrawIcon(const MATH_LIB::Matrixd& m) {
  PushMarkerFrame(m_Position * m);
  const float h = 0.2f * m_fSize;
  glColor3f(1.0f, 1.0f, 1.0f);
  if (GLUquadric* quadric = gluNewQuadric()) {
    gluSphere(quadric, 0.5 * h, 50, 20);
    gluDeleteQuadric(quadric);
  }
  glBegin(GL_LINES);
  glVertex3f(0.0f, 0.0f, 0.0f);
  glVertex3f(7.0f * m_Direction.x, 7.0f * m_Direction.y, 7.0f * m_Direction.z);
  glEnd();
  // Turn the cones' axis (-z after the half turn) onto the direction.
  VERTEX3D axis = m_Direction;
  axis.normalize();
  axis.z += m_fConeInnerAngle < 180.0f ? -1.0f : 1.0f;
  if (axis.normalize() > 0.0f) glRotatef(180.0f, axis.x, axis.y, axis.z);
  const float pi = 3.14159265358979f;
  glTranslatef(0.0f, 0.0f, -5.0f * h);
  glColor3f(0.8f, 0.8f, 0.8f);
  DrawWireCone(std::tan(ConeAngleDegrees(m_fConeInnerAngle) * pi / 360.0f) * 5.0f * h, 5.0f * h);
  glTranslatef(0.0f, 0.0f, 5.0f * h);
  if ((m_fConeInnerAngle < 180.0f) != (m_fConeOuterAngle < 180.0f)) glRotatef(180.0f, 0.0f, 1.0f, 0.0f);
  glTranslatef(0.0f, 0.0f, -3.0f * h);
  glColor3f(0.6f, 0.6f, 0.6f);
  DrawWireCone(std::tan(ConeAngleDegrees(m_fConeOuterAngle) * pi / 360.0f) * 3.0f * h, 3.0f * h);
  glPopMatrix();
}

void CAudio::DrawRange(TirvaneEngineAPI::IScene* scene, const MATH_LIB::Matrixd& m) {
  if (!scene) return;
  PushMarkerFrame(m_Position * m);
  glColor3f(0.0f, 0.0f, 0.0f);
  if (GLUquadric* quadric = gluNewQuadric()) {
    gluQuadricDrawStyle(quadric, GLU_LINE);
    gluSphere(quadric, scene->GetRadius() * m_fRange, 10, 10);
    gluDeleteQuadric(quadric);
  }
  glPopMatrix();
}

// ---- CAudioPlayObj --------------------------------------------------------------------------

CAudioPlayObj::CAudioPlayObj(CAudio* sound, IAttatchInc* instance) : m_Sound(sound), m_Instance(instance) {
  alGetError();
  ALuint source = 0;
  alGenSources(1, &source);
  if (alGetError() == AL_NO_ERROR) m_nSource = source;
}

CAudioPlayObj::~CAudioPlayObj() {
  if (m_nSource == 0) return;
  alSourceStop(m_nSource);
  alDeleteSources(1, &m_nSource);
}

// ---- CSoundManager --------------------------------------------------------------------------

CSoundManager::CSoundManager(TirvaneEngineAPI::IScene& scene, TirvaneEngineAPI::iTirvaneEngine* engine)
    : IObjectManager(scene, ATT_SOUND), m_pEngine(engine) {}

// The sources go before the buffers they play.
CSoundManager::~CSoundManager() { m_PlayList.clear(); }

void CSoundManager::Collect() {
  IObjectManager::Collect();
  ReCollectBuffers();
}

void CSoundManager::ReCollect() {
  m_Buffers.clear();
  GetAttachments().clear();
  Collect();
}

void CSoundManager::ReCollectBuffers() {
  m_Buffers.clear();
  for (const auto& att : GetAttachments()) {
    auto* sound = dynamic_cast<CAudio*>(att.get());
    if (sound && sound->m_Buffer) m_Buffers[sound->m_Buffer->m_Path] = sound->m_Buffer;
  }
}

ref_pointer<CAudioBuf> CSoundManager::GetOrCreateBuffer(const std::string& path) {
  auto found = m_Buffers.find(path);
  if (found != m_Buffers.end() && found->second) return found->second;
  ref_pointer<CAudioBuf> buffer = new CAudioBuf(m_pEngine, path.c_str(), SoundTitleOfPath(path), path);
  m_Buffers[path] = buffer;
  return buffer;
}

void CSoundManager::DrawInfo(TirvaneEngineAPI::IOperaEngine* engine) {
  TirvaneEngineAPI::IScene& scene = GetScene();
  if (!engine || scene.GetRenderingParam().EditMode == 0) return;
  SGNode* editing = engine->GetEdittingNode();
  for (auto& inc : scene.CollectAttachmentIncs(ATT_SOUND)) {
    auto* sound = inc ? dynamic_cast<CAudio*>(inc->GetAttatchment()) : nullptr;
    if (!sound || (editing && !sound->IsParent(editing))) continue;
    glMatrixMode(GL_MODELVIEW);
    glPushMatrix();
    glMultMatrixf(inc->GetMatrix().ptr());
    glColor3f(1.0f, 0.0f, 0.0f);
    const SGBoundingBox box = sound->GetAttBoundingBox();
    drawBox(box.Min(), box.Max(), false);
    glPopMatrix();
  }
}

void CSoundManager::OnFrameMove(TirvaneEngineAPI::IOperaEngine* engine) {
  if (engine) UpdatePlayList();
}

void CSoundManager::UpdatePlayList() {
  const TirvaneEngineAPI::AttIncList current = GetScene().CollectAttachmentIncs(ATT_SOUND);
  // Placements of one sound are compared among themselves only, so the
  // reconciliation stays linear in the number of sounds.
  std::unordered_map<Attatchment*, std::vector<IAttatchInc*>> bySound;
  for (const auto& inc : current)
    if (inc) bySound[inc->GetAttatchment()].push_back(inc.get());
  auto listed = [&](IAttatchInc& instance) {
    auto it = bySound.find(instance.GetAttatchment());
    if (it == bySound.end()) return false;
    for (IAttatchInc* other : it->second)
      if (other->IsSame(instance)) return true;
    return false;
  };
  std::vector<ref_pointer<CAudioPlayObj>> kept;
  std::unordered_map<Attatchment*, std::vector<IAttatchInc*>> playing;
  for (auto& play : m_PlayList) {
    if (!play->m_Sound || !play->m_Instance || !listed(*play->m_Instance)) continue;  // released: stops
    playing[play->m_Sound.get()].push_back(play->m_Instance.get());
    kept.push_back(play);
  }
  for (const auto& inc : current) {
    auto* sound = inc ? dynamic_cast<CAudio*>(inc->GetAttatchment()) : nullptr;
    if (!sound) continue;
    bool has = false;
    for (IAttatchInc* other : playing[sound]) has = has || other->IsSame(*inc);
    if (!has) kept.push_back(new CAudioPlayObj(sound, inc.get()));
  }
  m_PlayList.swap(kept);
  for (auto& play : m_PlayList) UpdatePlayback(*play);
}

void CSoundManager::UpdatePlayback(CAudioPlayObj& play) {
  if (play.m_nSource == 0) return;
  const MATH_LIB::Matrixd m = play.m_Instance->GetMatrix();
  UpdateListener();
  UpdateSource(play, m);
  const bool playing = IsPlaying(play.m_nSource);
  const CAudio& sound = *play.m_Sound;
  if (sound.m_bRangeTest) {
    const VERTEX3D p = sound.m_Position * m;
    const float d = (p - GetScene().GetRenderingParam().CameraEye).length();
    if (d <= GetScene().GetRadius() * sound.m_fRange) {
      if (!playing) alSourcePlay(play.m_nSource);
    } else {
      alSourceStop(play.m_nSource);
    }
    return;
  }
  if (sound.m_bPlay && !playing) alSourcePlay(play.m_nSource);
  if (!sound.m_bPlay && playing) alSourceStop(play.m_nSource);
}

void CSoundManager::UpdateSource(CAudioPlayObj& play, const MATH_LIB::Matrixd& m) {
  const CAudio& sound = *play.m_Sound;
  const ALuint source = play.m_nSource;
  ALint bound = 0;
  alGetSourcei(source, AL_BUFFER, &bound);
  if (!sound.m_Buffer || sound.m_Buffer->GetALName() == 0) return;
  const ALuint name = sound.m_Buffer->GetALName();
  if (static_cast<ALuint>(bound) != name) {
    alSourceStop(source);
    alSourcei(source, AL_BUFFER, static_cast<ALint>(name));
  }
  if (sound.m_bFollowListener) {
    const VERTEX3D eye = GetScene().GetRenderingParam().CameraEye;
    alSource3f(source, AL_POSITION, eye.x, eye.y, eye.z);
    alSource3f(source, AL_DIRECTION, 0.0f, 1.0f, 0.0f);
    alSourcef(source, AL_CONE_OUTER_GAIN, 1.0f);
    alSourcef(source, AL_CONE_OUTER_ANGLE, 360.0f);
    alSourcef(source, AL_CONE_INNER_ANGLE, 360.0f);
  } else {
    const VERTEX3D p = sound.m_Position * m;
    alSource3f(source, AL_POSITION, p.x, p.y, p.z);
    alSource3f(source, AL_DIRECTION, sound.m_Direction.x, sound.m_Direction.y, sound.m_Direction.z);
    alSourcef(source, AL_CONE_OUTER_GAIN, sound.m_fConeOuterGain);
    alSourcef(source, AL_CONE_OUTER_ANGLE, sound.m_fConeOuterAngle);
    alSourcef(source, AL_CONE_INNER_ANGLE, sound.m_fConeInnerAngle);
  }
  alSourcef(source, AL_GAIN, sound.m_fGain);
  alSourcei(source, AL_LOOPING, sound.m_bLooping ? AL_TRUE : AL_FALSE);
  alSourcef(source, AL_PITCH, 1.0f);
}

void CSoundManager::UpdateListener() {
  const RenderingParam& p = GetScene().GetRenderingParam();
  VERTEX3D at = p.CameraCenter - p.CameraEye;
  at.normalize();
  const ALfloat orientation[6] = {at.x, at.y, at.z, p.CameraUp.x, p.CameraUp.y, p.CameraUp.z};
  alListenerfv(AL_ORIENTATION, orientation);
  alListener3f(AL_POSITION, p.CameraEye.x, p.CameraEye.y, p.CameraEye.z);
  // Only the gain is a listener value in OpenAL; the distance limits the
  // listener would take are source values and are left at their defaults.
  alListenerf(AL_GAIN, 1.0f);
}

void CSoundManager::AddSound(HWND, std::string path, TirvaneEngineAPI::IOperaEngine* engine, int followListener) {
  if (!engine || engine->IsAdding()) return;
  float diagonal = 0.0f;
  if (SGNode* group = engine->GetEdittingNode()) {
    const SGBoundingBox box = group->GetBoundingBox();
    if (box.IsValidate()) diagonal = (box.Max() - box.Min()).length();
  }
  ref_pointer<CAudio> sound = new CAudio();
  sound->m_Buffer = GetOrCreateBuffer(path);
  sound->m_bFollowListener = followListener;
  sound->m_fSize = 0.05f * diagonal >= 1.0f ? 0.05f * diagonal : 1.0f;
  engine->AddObject(new CAudioObject(sound.get(), &GetScene(), this));
  GetScene().GetRenderingParam().EditMode = 1;
}
