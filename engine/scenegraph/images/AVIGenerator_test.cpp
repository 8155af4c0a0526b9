#include "scenegraph/images/AVIGenerator.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <filesystem>
#include <string>
#include <vector>

#include "testing/TestSupport.h"

extern "C" {
#include <libavcodec/avcodec.h>
#include <libavformat/avformat.h>
#include <libswscale/swscale.h>
}

namespace {

// A bottom-up BGR frame: the upper half of the picture red, the lower half
// blue, rows padded to 4 bytes.
std::vector<uint8_t> SplitFrame(int width, int height) {
  const uint32_t stride = CAVIGenerator::RowBytes(width);
  std::vector<uint8_t> rows(static_cast<size_t>(stride) * height, 0);
  for (int memoryRow = 0; memoryRow < height; ++memoryRow) {
    const bool upperHalf = memoryRow >= height / 2;  // bottom-up: later rows are higher
    for (int x = 0; x < width; ++x) {
      uint8_t* px = &rows[memoryRow * stride + x * 3];
      px[0] = upperHalf ? 0 : 255;  // B
      px[1] = 0;                    // G
      px[2] = upperHalf ? 255 : 0;  // R
    }
  }
  return rows;
}

struct VideoFacts {
  std::string container;
  AVCodecID codec = AV_CODEC_ID_NONE;
  int width = 0;
  int height = 0;
  int packets = 0;
  AVRational rate{0, 1};
  // RGB of the first decoded frame at the centre of its top and bottom rows.
  uint8_t top[3] = {};
  uint8_t bottom[3] = {};
};

// Reads a video back with the FFmpeg demuxer and decodes its first frame.
bool ReadVideo(const std::string& path, VideoFacts& facts) {
  AVFormatContext* format = nullptr;
  if (avformat_open_input(&format, path.c_str(), nullptr, nullptr) < 0) return false;
  bool ok = avformat_find_stream_info(format, nullptr) >= 0 && format->nb_streams == 1;
  AVCodecContext* decoder = nullptr;
  AVPacket* packet = av_packet_alloc();
  AVFrame* frame = av_frame_alloc();
  if (ok) {
    const AVStream* stream = format->streams[0];
    facts.container = format->iformat->name;
    facts.codec = stream->codecpar->codec_id;
    facts.width = stream->codecpar->width;
    facts.height = stream->codecpar->height;
    facts.rate = stream->avg_frame_rate;
    decoder = avcodec_alloc_context3(avcodec_find_decoder(facts.codec));
    ok = decoder && avcodec_parameters_to_context(decoder, stream->codecpar) >= 0 &&
         avcodec_open2(decoder, avcodec_find_decoder(facts.codec), nullptr) >= 0;
  }
  bool decoded = false;
  while (ok && av_read_frame(format, packet) >= 0) {
    ++facts.packets;
    if (!decoded && avcodec_send_packet(decoder, packet) >= 0 &&
        avcodec_receive_frame(decoder, frame) >= 0) {
      decoded = true;
      std::vector<uint8_t> rgb(static_cast<size_t>(frame->width) * frame->height * 3);
      SwsContext* sws = sws_getContext(frame->width, frame->height,
                                       static_cast<AVPixelFormat>(frame->format), frame->width,
                                       frame->height, AV_PIX_FMT_RGB24, SWS_POINT, nullptr,
                                       nullptr, nullptr);
      uint8_t* dst[1] = {rgb.data()};
      const int dstStride[1] = {frame->width * 3};
      sws_scale(sws, frame->data, frame->linesize, 0, frame->height, dst, dstStride);
      sws_freeContext(sws);
      const size_t cx = frame->width / 2;
      for (int c = 0; c < 3; ++c) {
        facts.top[c] = rgb[(0 * frame->width + cx) * 3 + c];
        facts.bottom[c] = rgb[((frame->height - 1) * frame->width + cx) * 3 + c];
      }
    }
    av_packet_unref(packet);
  }
  av_frame_free(&frame);
  av_packet_free(&packet);
  avcodec_free_context(&decoder);
  avformat_close_input(&format);
  return ok && decoded;
}

std::string RunCommand(const std::string& command) {
  std::string out;
  if (FILE* pipe = popen(command.c_str(), "r")) {
    char buffer[256];
    while (fgets(buffer, sizeof buffer, pipe)) out += buffer;
    pclose(pipe);
  }
  return out;
}

HRESULT WriteVideo(const std::string& path, AVICodec codec, int frames, int width = 64,
                   int height = 48) {
  CAVIGenerator avi;
  HRESULT hr = avi.InitStream(width, height, 30, path);
  if (FAILED(hr)) return hr;
  AVICompressOptions options;
  options.codec = codec;
  hr = avi.InitEngine(options);
  if (FAILED(hr)) return hr;
  const std::vector<uint8_t> rows = SplitFrame(width, height);
  for (int i = 0; i < frames && SUCCEEDED(hr); ++i) hr = avi.WriteFrame(rows.data(), rows.size());
  avi.ReleaseEngine();
  return hr;
}

}  // namespace

TEST(AVIGenerator, FileNameGetsAviUnlessItContainsIt) {
  const struct {
    const char* in;
    const char* out;
  } cases[] = {
      {"movie", "movie.avi"},
      {"a.avi", "a.avi"},
      {"avifile", "avifile"},
      {"clips/avi/take1", "clips/avi/take1"},  // "avi" in a folder name counts too
      {"movie.AVI", "movie.AVI.avi"},          // the test is case-sensitive
  };
  for (const auto& c : cases) EXPECT_EQ(CAVIGenerator::MakeAVIFileName(c.in), c.out) << c.in;
}

TEST(AVIGenerator, DefaultsAndBitmapHeader) {
  CAVIGenerator avi;
  EXPECT_EQ(avi.GetFileName(), "Untitled.avi");
  EXPECT_EQ(avi.GetFrameRate(), 30);

  const std::string dir = testing_support::MakeTempSubdir("header");
  ASSERT_EQ(avi.InitStream(63, 10, 25, dir + "odd"), S_OK);
  const AVIBitmapHeader& h = avi.GetBitmapHeader();
  EXPECT_EQ(h.biSize, 40u);
  EXPECT_EQ(h.biBitCount, 24);
  EXPECT_EQ(h.biWidth, 63);
  EXPECT_EQ(h.biHeight, 10);
  EXPECT_EQ(avi.GetImageSize(), 192u * 10u);  // 189 bytes padded to 192
  EXPECT_EQ(avi.GetFileName(), dir + "odd.avi");
  EXPECT_EQ(avi.GetFrameRate(), 25);
  avi.ReleaseEngine();
  // A stream that never got a compressor leaves nothing behind.
  EXPECT_TRUE(std::filesystem::is_empty(dir));
}

TEST(AVIGenerator, TenFramesReadBackByDemuxerAndFfprobe) {
  const std::string dir = testing_support::MakeTempSubdir("ten");
  const std::string path = dir + "ten.avi";
  ASSERT_EQ(WriteVideo(path, AVICodec::MJPEG, 10), S_OK);

  VideoFacts facts;
  ASSERT_TRUE(ReadVideo(path, facts));
  EXPECT_EQ(facts.container, "avi");
  EXPECT_EQ(facts.codec, AV_CODEC_ID_MJPEG);
  EXPECT_EQ(facts.width, 64);
  EXPECT_EQ(facts.height, 48);
  EXPECT_EQ(facts.packets, 10);
  EXPECT_EQ(av_cmp_q(facts.rate, AVRational{30, 1}), 0);
  // Bottom-up BGR arrives the right way up and with the channels in place.
  EXPECT_GT(facts.top[0], 200);
  EXPECT_LT(facts.top[2], 60);
  EXPECT_GT(facts.bottom[2], 200);
  EXPECT_LT(facts.bottom[0], 60);

  const std::string probe = RunCommand(
      "ffprobe -v error -count_frames -select_streams v:0 -show_entries "
      "format=format_name:stream=codec_name,width,height,nb_read_frames,avg_frame_rate "
      "-of default=noprint_wrappers=1 '" + path + "' 2>&1");
  EXPECT_NE(probe.find("format_name=avi"), std::string::npos) << probe;
  EXPECT_NE(probe.find("codec_name=mjpeg"), std::string::npos) << probe;
  EXPECT_NE(probe.find("width=64"), std::string::npos) << probe;
  EXPECT_NE(probe.find("height=48"), std::string::npos) << probe;
  EXPECT_NE(probe.find("nb_read_frames=10"), std::string::npos) << probe;
  EXPECT_NE(probe.find("avg_frame_rate=30/1"), std::string::npos) << probe;
}

TEST(AVIGenerator, EveryAvailableCodecWritesAReadableVideo) {
  const std::vector<AVICodec> codecs = CAVIGenerator::AvailableCodecs();
  ASSERT_FALSE(codecs.empty());
  EXPECT_EQ(codecs.front(), AVICodec::MJPEG);
  const std::string dir = testing_support::MakeTempSubdir("codecs");
  const struct {
    AVICodec codec;
    AVCodecID id;
  } expected[] = {{AVICodec::MJPEG, AV_CODEC_ID_MJPEG},
                  {AVICodec::MPEG4, AV_CODEC_ID_MPEG4},
                  {AVICodec::H264, AV_CODEC_ID_H264}};
  for (const auto& e : expected) {
    if (std::find(codecs.begin(), codecs.end(), e.codec) == codecs.end()) continue;
    const std::string path = dir + CAVIGenerator::CodecDisplayName(e.codec) + ".avi";
    ASSERT_EQ(WriteVideo(path, e.codec, 10), S_OK) << CAVIGenerator::CodecDisplayName(e.codec);
    VideoFacts facts;
    ASSERT_TRUE(ReadVideo(path, facts)) << path;
    EXPECT_EQ(facts.codec, e.id) << path;
    EXPECT_EQ(facts.packets, 10) << path;
    EXPECT_EQ(facts.width, 64) << path;
  }
}

TEST(AVIGenerator, UnwritablePathIsAnErrorNotACrash) {
  const std::string dir = testing_support::MakeTempSubdir("unwritable");
  ASSERT_TRUE(testing_support::WriteFileBytes(dir + "plainfile", "x"));
  CAVIGenerator avi;
  // A folder below a plain file cannot exist, whoever runs the test.
  EXPECT_LT(avi.InitStream(64, 48, 30, dir + "plainfile/sub/movie"), 0);
  EXPECT_NE(avi.GetLastErrorMessage().find("Cannot create the video file"), std::string::npos)
      << avi.GetLastErrorMessage();
  EXPECT_LT(avi.InitEngine(AVICompressOptions{}), 0);
  const std::vector<uint8_t> rows = SplitFrame(64, 48);
  EXPECT_LT(avi.WriteFrame(rows.data(), rows.size()), 0);
  EXPECT_FALSE(avi.GetLastErrorMessage().empty());
  avi.ReleaseEngine();
}

TEST(AVIGenerator, BadArgumentsAreRefusedWithAMessage) {
  const std::string dir = testing_support::MakeTempSubdir("bad-args");
  CAVIGenerator avi;
  const struct {
    int width, height, rate;
  } bad[] = {{0, 48, 30}, {64, -1, 30}, {64, 48, 0}, {100000, 48, 30}};
  for (const auto& b : bad) {
    EXPECT_LT(avi.InitStream(b.width, b.height, b.rate, dir + "bad"), 0);
    EXPECT_FALSE(avi.GetLastErrorMessage().empty());
  }

  ASSERT_EQ(avi.InitStream(64, 48, 30, dir + "short"), S_OK);
  ASSERT_EQ(avi.InitEngine(AVICompressOptions{}), S_OK);
  std::vector<uint8_t> rows = SplitFrame(64, 48);
  EXPECT_LT(avi.WriteFrame(rows.data(), rows.size() - 1), 0);
  EXPECT_NE(avi.GetLastErrorMessage().find("are needed"), std::string::npos);
  EXPECT_EQ(avi.GetFrameIndex(), 0);
  EXPECT_EQ(avi.WriteFrame(rows.data(), rows.size()), S_OK);
  EXPECT_EQ(avi.GetFrameIndex(), 1);
}

TEST(AVIGenerator, FailedExportLeavesTheEarlierVideoIntact) {
  const std::string dir = testing_support::MakeTempSubdir("keep");
  const std::string path = dir + "keep.avi";
  ASSERT_EQ(WriteVideo(path, AVICodec::MJPEG, 3), S_OK);
  const std::string good = testing_support::ReadFileBytes(path);
  ASSERT_FALSE(good.empty());

  {
    // MPEG-4 allows no more than 65535 frames a second: the compressor set-up
    // fails after the stream was opened on the same file.
    CAVIGenerator avi;
    ASSERT_EQ(avi.InitStream(64, 48, 100000, path), S_OK);
    AVICompressOptions options;
    options.codec = AVICodec::MPEG4;
    EXPECT_LT(avi.InitEngine(options), 0);
    EXPECT_NE(avi.GetLastErrorMessage().find("cannot encode"), std::string::npos)
        << avi.GetLastErrorMessage();
    const std::vector<uint8_t> rows = SplitFrame(64, 48);
    EXPECT_LT(avi.WriteFrame(rows.data(), rows.size()), 0);
  }
  EXPECT_TRUE(testing_support::ReadFileBytes(path) == good);
  EXPECT_FALSE(std::filesystem::exists(path + ".part"));
}
