// AVI writing on the FFmpeg libraries.
//
// Sections: codec table and helpers; stream set-up (InitStream); encoder
// set-up (InitEngine); frame writing; closing.

#include "scenegraph/images/AVIGenerator.h"

#include "platform/SafeFiles.h"

#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <system_error>

extern "C" {
#include <libavcodec/avcodec.h>
#include <libavformat/avformat.h>
#include <libavutil/error.h>
#include <libavutil/imgutils.h>
#include <libavutil/opt.h>
#include <libswscale/swscale.h>
}

namespace {

// Largest frame edge accepted; keeps the 32-bit image size from overflowing.
constexpr int kMaxEdge = 16384;

struct CodecEntry {
  AVICodec codec;
  const char* displayName;
  // Software encoders to try, in order of preference; hardware wrappers are
  // left out because they fail to open on machines without the device.
  std::vector<const char*> encoders;
};

const std::vector<CodecEntry>& CodecTable() {
  static const std::vector<CodecEntry> table = {
      {AVICodec::MJPEG, "Motion JPEG", {"mjpeg"}},
      {AVICodec::MPEG4, "MPEG-4 part 2", {"mpeg4"}},
      {AVICodec::H264, "H.264", {"libx264", "libopenh264"}},
  };
  return table;
}

const AVCodec* FindEncoder(AVICodec codec) {
  for (const CodecEntry& entry : CodecTable()) {
    if (entry.codec != codec) continue;
    for (const char* name : entry.encoders) {
      if (const AVCodec* found = avcodec_find_encoder_by_name(name)) return found;
    }
  }
  return nullptr;
}

std::string AvErrorText(int code) {
  char text[AV_ERROR_MAX_STRING_SIZE] = {};
  av_strerror(code, text, sizeof text);
  return text;
}

// Maps quality 1..100 onto the encoder's own scale: qscale 31..2 for the JPEG
// and MPEG-4 encoders, CRF 51..18 for H.264.
int QualityToScale(int quality, int worst, int best) {
  if (quality < 1) quality = 1;
  if (quality > 100) quality = 100;
  return worst - (quality - 1) * (worst - best) / 99;
}

}  // namespace

// The FFmpeg objects of one open video. Everything is released by Close.
struct CAVIGenerator::Impl {
  AVFormatContext* format = nullptr;
  AVStream* stream = nullptr;
  AVCodecContext* encoder = nullptr;
  SwsContext* scaler = nullptr;
  AVFrame* frame = nullptr;
  AVPacket* packet = nullptr;
  // The file written, beside the target; held (and locked) from its
  // creation and removed unless it was renamed over the target.
  std::string tempPath;
  int tempFd = -1;
  bool headerWritten = false;
  // Set when the encoder or the muxer failed: the file is incomplete.
  bool broken = false;

  ~Impl() {
    Close();
    if (tempFd >= 0) close(tempFd);
    if (!tempPath.empty()) unlink(tempPath.c_str());
  }

  void Close() {
    sws_freeContext(scaler);
    scaler = nullptr;
    av_frame_free(&frame);
    av_packet_free(&packet);
    avcodec_free_context(&encoder);
    if (format) {
      avio_closep(&format->pb);
      avformat_free_context(format);
      format = nullptr;
    }
    stream = nullptr;
  }
};

// ---------------------------------------------------------------------------
// Codec table and helpers

CAVIGenerator::CAVIGenerator(HWND window)
    : m_window(window), m_fileName("Untitled.avi"), m_frameRate(30) {}

CAVIGenerator::~CAVIGenerator() { ReleaseEngine(); }

std::string CAVIGenerator::MakeAVIFileName(const std::string& name) {
  if (name.find("avi") != std::string::npos) return name;
  return name + ".avi";
}

uint32_t CAVIGenerator::RowBytes(int width) {
  return (static_cast<uint32_t>(width) * 3u + 3u) & ~3u;
}

std::vector<AVICodec> CAVIGenerator::AvailableCodecs() {
  std::vector<AVICodec> codecs;
  for (const CodecEntry& entry : CodecTable()) {
    if (FindEncoder(entry.codec)) codecs.push_back(entry.codec);
  }
  return codecs;
}

const char* CAVIGenerator::CodecDisplayName(AVICodec codec) {
  for (const CodecEntry& entry : CodecTable()) {
    if (entry.codec == codec) return entry.displayName;
  }
  return "unknown";
}

HRESULT CAVIGenerator::Fail(const std::string& message) {
  m_lastError = message;
  return E_FAIL;
}

// ---------------------------------------------------------------------------
// Stream set-up

HRESULT CAVIGenerator::InitStream(int width, int height, int frameRate,
                                  const std::string& fileName) {
  ReleaseEngine();
  m_lastError.clear();
  if (width <= 0 || height <= 0 || width > kMaxEdge || height > kMaxEdge) {
    return Fail("The video size " + std::to_string(width) + " x " + std::to_string(height) +
                " is not supported (each side must be 1 to " + std::to_string(kMaxEdge) +
                " pixels).");
  }
  if (frameRate <= 0) {
    return Fail("The frame rate " + std::to_string(frameRate) + " is not supported.");
  }
  if (!fileName.empty()) m_fileName = MakeAVIFileName(fileName);
  m_frameRate = frameRate;
  m_header = AVIBitmapHeader{};
  m_header.biWidth = width;
  m_header.biHeight = height;
  m_header.biSizeImage = RowBytes(width) * static_cast<uint32_t>(height);
  m_frameIndex = 0;

  auto impl = std::make_unique<Impl>();
  const std::string target = ResolveSaveTarget(m_fileName);
  RemoveStaleTemps(target, "part");
  impl->tempFd = CreateTempBeside(target, "part", 0644, impl->tempPath);
  if (impl->tempFd < 0) return Fail("Cannot create the video file \"" + m_fileName + "\".");
  if (avformat_alloc_output_context2(&impl->format, nullptr, "avi", impl->tempPath.c_str()) < 0 ||
      !impl->format) {
    return Fail("The AVI file format is not available in the video library.");
  }
  const int opened = avio_open(&impl->format->pb, impl->tempPath.c_str(), AVIO_FLAG_WRITE);
  if (opened < 0) {
    return Fail("Cannot create the video file \"" + m_fileName + "\": " + AvErrorText(opened) +
                ".");
  }
  impl->stream = avformat_new_stream(impl->format, nullptr);
  if (!impl->stream) {
    avio_closep(&impl->format->pb);
    return Fail("Cannot create the video stream of \"" + m_fileName + "\".");
  }
  impl->stream->time_base = AVRational{1, frameRate};
  m_impl = std::move(impl);
  return S_OK;
}

// ---------------------------------------------------------------------------
// Encoder set-up

HRESULT CAVIGenerator::InitEngine(const AVICompressOptions& options) {
  if (!m_impl || !m_impl->stream) {
    return Fail("The video stream is not open; the compressor cannot be set up.");
  }
  if (m_impl->encoder) return Fail("The video compressor is already set up.");
  const AVCodec* codec = FindEncoder(options.codec);
  if (!codec) {
    return Fail(std::string("The video compressor \"") + CodecDisplayName(options.codec) +
                "\" is not available.");
  }
  Impl& v = *m_impl;
  v.encoder = avcodec_alloc_context3(codec);
  v.frame = av_frame_alloc();
  v.packet = av_packet_alloc();
  if (!v.encoder || !v.frame || !v.packet) return Fail("Out of memory for the video compressor.");

  AVCodecContext& enc = *v.encoder;
  enc.width = m_header.biWidth;
  enc.height = m_header.biHeight;
  enc.time_base = AVRational{1, m_frameRate};
  enc.framerate = AVRational{m_frameRate, 1};
  enc.pix_fmt = codec->pix_fmts ? codec->pix_fmts[0] : AV_PIX_FMT_YUV420P;
  enc.gop_size = options.keyFrameInterval > 0 ? options.keyFrameInterval : m_frameRate;
  // AVI keeps no presentation order of its own: no reordered frames.
  enc.max_b_frames = 0;
  if (options.codec == AVICodec::H264) {
    av_opt_set_int(enc.priv_data, "crf", QualityToScale(options.quality, 51, 18), 0);
  } else {
    enc.flags |= AV_CODEC_FLAG_QSCALE;
    enc.global_quality = FF_QP2LAMBDA * QualityToScale(options.quality, 31, 2);
  }
  if (v.format->oformat->flags & AVFMT_GLOBALHEADER) enc.flags |= AV_CODEC_FLAG_GLOBAL_HEADER;

  int rc = avcodec_open2(v.encoder, codec, nullptr);
  if (rc < 0) {
    return Fail(std::string("The video compressor \"") + CodecDisplayName(options.codec) +
                "\" cannot encode " + std::to_string(enc.width) + " x " +
                std::to_string(enc.height) + " frames: " + AvErrorText(rc) + ".");
  }
  rc = avcodec_parameters_from_context(v.stream->codecpar, v.encoder);
  if (rc >= 0) rc = avformat_write_header(v.format, nullptr);
  if (rc < 0) {
    v.broken = true;
    return Fail("Cannot write the header of \"" + m_fileName + "\": " + AvErrorText(rc) + ".");
  }
  v.headerWritten = true;

  v.frame->format = enc.pix_fmt;
  v.frame->width = enc.width;
  v.frame->height = enc.height;
  v.scaler = sws_getContext(enc.width, enc.height, AV_PIX_FMT_BGR24, enc.width, enc.height,
                            enc.pix_fmt, SWS_BICUBIC, nullptr, nullptr, nullptr);
  if (av_frame_get_buffer(v.frame, 0) < 0 || !v.scaler) {
    return Fail("Out of memory for the video frames.");
  }
  m_frameIndex = 0;
  return S_OK;
}

// ---------------------------------------------------------------------------
// Frame writing

HRESULT CAVIGenerator::WriteFrame(const void* rows, size_t bytes) {
  if (!m_impl || !m_impl->headerWritten) {
    return Fail("The video compressor is not set up; no frame can be written.");
  }
  if (!rows || bytes < m_header.biSizeImage) {
    return Fail("The frame holds " + std::to_string(rows ? bytes : 0) + " bytes; " +
                std::to_string(m_header.biSizeImage) + " are needed.");
  }
  Impl& v = *m_impl;
  if (av_frame_make_writable(v.frame) < 0) return Fail("Out of memory for the video frames.");

  // Bottom-up rows: start at the last row in memory (the top of the picture)
  // and walk backwards.
  const int stride = static_cast<int>(RowBytes(m_header.biWidth));
  const uint8_t* top =
      static_cast<const uint8_t*>(rows) + static_cast<size_t>(stride) * (m_header.biHeight - 1);
  const uint8_t* const source[1] = {top};
  const int sourceStride[1] = {-stride};
  sws_scale(v.scaler, source, sourceStride, 0, m_header.biHeight, v.frame->data,
            v.frame->linesize);
  v.frame->pts = m_frameIndex;

  const int rc = avcodec_send_frame(v.encoder, v.frame);
  if (rc < 0) {
    v.broken = true;
    return Fail("Cannot compress frame " + std::to_string(m_frameIndex) + ": " + AvErrorText(rc) +
                ".");
  }
  const HRESULT written = EncodeAndWrite();
  if (FAILED(written)) return written;
  ++m_frameIndex;
  return S_OK;
}

// Moves every packet the encoder has ready into the file (all of them once
// the encoder has been told that no frame follows).
HRESULT CAVIGenerator::EncodeAndWrite() {
  Impl& v = *m_impl;
  for (;;) {
    int rc = avcodec_receive_packet(v.encoder, v.packet);
    if (rc == AVERROR(EAGAIN) || rc == AVERROR_EOF) return S_OK;
    if (rc < 0) {
      v.broken = true;
      return Fail("The video compressor failed: " + AvErrorText(rc) + ".");
    }
    av_packet_rescale_ts(v.packet, v.encoder->time_base, v.stream->time_base);
    v.packet->stream_index = v.stream->index;
    rc = av_interleaved_write_frame(v.format, v.packet);
    if (rc < 0) {
      v.broken = true;
      return Fail("Cannot write to \"" + m_fileName + "\": " + AvErrorText(rc) + ".");
    }
  }
}

// ---------------------------------------------------------------------------
// Closing

void CAVIGenerator::Discard() {
  if (m_impl) m_impl->broken = true;
}

HRESULT CAVIGenerator::ReleaseEngine() {
  if (!m_impl) return S_OK;
  Impl& v = *m_impl;
  bool keep = v.headerWritten && !v.broken;
  if (keep && avcodec_send_frame(v.encoder, nullptr) >= 0) keep = SUCCEEDED(EncodeAndWrite());
  if (keep) {
    const int rc = av_write_trailer(v.format);
    if (rc < 0) {
      Fail("Cannot finish \"" + m_fileName + "\": " + AvErrorText(rc) + ".");
      keep = false;
    }
  }
  if (v.format && v.format->pb) {
    avio_flush(v.format->pb);
    const int error = v.format->pb->error;
    const int closed = avio_closep(&v.format->pb);
    if (keep && (error < 0 || closed < 0)) {
      Fail("Cannot write to \"" + m_fileName + "\": " + AvErrorText(error < 0 ? error : closed) +
           ".");
      keep = false;
    }
  }
  if (keep) {
    if (std::rename(v.tempPath.c_str(), ResolveSaveTarget(m_fileName).c_str()) == 0) {
      v.tempPath.clear();
    } else {
      Fail("Cannot replace \"" + m_fileName + "\": " + std::strerror(errno) + ".");
      keep = false;
    }
  }
  m_impl.reset();  // removes the file unless it was put in place
  return keep ? S_OK : E_FAIL;
}
