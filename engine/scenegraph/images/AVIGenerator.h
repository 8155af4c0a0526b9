#pragma once
// The AVI video writer: an AVI container with one compressed video stream,
// fed with the renderer's 24-bit bottom-up BGR frames.
//
// Use: InitStream (size, rate, file) -> InitEngine (compression options) ->
// WriteFrame per frame -> ReleaseEngine (or the destructor). The video is
// written to a temporary file beside the target and only replaces the target
// when it was closed without any error, so a failed export never destroys an
// earlier good video.

#include <cstddef>
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "platform/WinTypes.h"

// The encoders the writer can use; which of them the installed codec library
// offers is answered by CAVIGenerator::AvailableCodecs.
enum class AVICodec {
  MJPEG,  // motion JPEG, every frame a key frame (the default)
  MPEG4,  // MPEG-4 part 2
  H264,   // H.264, only where the library has an encoder for it
};

// What the user picked in place of a system compressor dialog.
struct AVICompressOptions {
  AVICodec codec = AVICodec::MJPEG;
  // 1 (smallest file) .. 100 (best picture).
  int quality = 85;
  // Distance between key frames for the inter-frame codecs; 0 = one a second.
  int keyFrameInterval = 0;
};

// The 40-byte bitmap information header that describes one frame.
struct AVIBitmapHeader {
  uint32_t biSize = 40;
  int32_t biWidth = 0;
  int32_t biHeight = 0;
  uint16_t biPlanes = 1;
  uint16_t biBitCount = 24;
  uint32_t biCompression = 0;  // uncompressed RGB
  uint32_t biSizeImage = 0;
  int32_t biXPelsPerMeter = 0;
  int32_t biYPelsPerMeter = 0;
  uint32_t biClrUsed = 0;
  uint32_t biClrImportant = 0;
};

class CAVIGenerator {
 public:
  // Bound to the window of the viewer that records; "Untitled.avi" at 30 fps
  // until InitStream says otherwise.
  explicit CAVIGenerator(HWND window = nullptr);
  ~CAVIGenerator();
  CAVIGenerator(const CAVIGenerator&) = delete;
  CAVIGenerator& operator=(const CAVIGenerator&) = delete;

  // Declares the frames (24-bit, rows padded to 4 bytes), appends ".avi" to a
  // name that does not contain "avi", creates the file and its video stream.
  // 0 on success, else a negative code with GetLastErrorMessage set.
  HRESULT InitStream(int width, int height, int frameRate, const std::string& fileName);

  // Opens the encoder and writes the file header; the frame index starts at
  // 0. Needs a successful InitStream. 0 or a negative code.
  HRESULT InitEngine(const AVICompressOptions& options);

  // Compresses and appends one frame: `bytes` must hold at least
  // GetImageSize() bytes of bottom-up BGR rows, each padded to 4 bytes.
  // The frame index grows by one on success. 0 or a negative code.
  HRESULT WriteFrame(const void* rows, size_t bytes);

  // Flushes the encoder, finishes and closes the file (a video with a failed
  // step is discarded). Safe to call repeatedly. 0 when the video was put at
  // the target or none was open; a negative code (GetLastErrorMessage set
  // for a failed finish) when an open video was discarded.
  HRESULT ReleaseEngine();

  // Marks the open video as failed (a frame that could not be made):
  // ReleaseEngine then removes it instead of putting it at the target.
  void Discard();

  std::string GetLastErrorMessage() const { return m_lastError; }

  const AVIBitmapHeader& GetBitmapHeader() const { return m_header; }
  uint32_t GetImageSize() const { return m_header.biSizeImage; }
  long GetFrameIndex() const { return m_frameIndex; }
  const std::string& GetFileName() const { return m_fileName; }
  int GetFrameRate() const { return m_frameRate; }
  HWND GetWindow() const { return m_window; }

  // The file name InitStream writes to: ".avi" appended unless the name
  // contains "avi" anywhere (case-sensitive, also in a folder name).
  static std::string MakeAVIFileName(const std::string& name);
  // Bytes of one 24-bit row of `width` pixels, padded to a multiple of 4.
  static uint32_t RowBytes(int width);
  // The codecs the installed library can encode, the default first.
  static std::vector<AVICodec> AvailableCodecs();
  // A short English name for a codec list ("Motion JPEG", ...).
  static const char* CodecDisplayName(AVICodec codec);

 private:
  struct Impl;

  HRESULT Fail(const std::string& message);
  HRESULT EncodeAndWrite();

  HWND m_window;
  std::string m_fileName;
  int m_frameRate;
  AVIBitmapHeader m_header;
  long m_frameIndex = 0;
  std::string m_lastError;
  std::unique_ptr<Impl> m_impl;
};
