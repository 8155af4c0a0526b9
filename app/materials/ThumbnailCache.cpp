#include "app/materials/ThumbnailCache.h"

#include <algorithm>
#include <cstdlib>
#include <exception>

#include "scenegraph/images/ImageCodec.h"

CThumbnailCache::CThumbnailCache(int size) : m_nSize(std::max(4, size)), m_Worker([this] { Work(); }) {}

CThumbnailCache::~CThumbnailCache() {
  {
    std::lock_guard<std::mutex> lock(m_Mutex);
    m_bStop = true;
    m_Jobs.clear();
  }
  m_Wake.notify_all();
  m_Worker.join();
}

const ThumbnailPicture* CThumbnailCache::Get(const std::string& key, Source source) {
  auto found = m_Done.find(key);
  if (found != m_Done.end()) return &found->second;
  {
    std::lock_guard<std::mutex> lock(m_Mutex);
    if (!m_Asked.emplace(key, true).second) return nullptr;
    if (m_Jobs.empty() && m_nBusy == 0 && m_Out.empty()) m_nQueued = m_nFinished = 0;
    m_Jobs.push_back(Job{key, std::move(source)});
    ++m_nQueued;
  }
  m_Wake.notify_one();
  return nullptr;
}

const ThumbnailPicture* CThumbnailCache::Find(const std::string& key) const {
  auto found = m_Done.find(key);
  return found == m_Done.end() ? nullptr : &found->second;
}

std::vector<std::string> CThumbnailCache::Collect() {
  std::vector<std::pair<std::string, ThumbnailPicture>> out;
  {
    std::lock_guard<std::mutex> lock(m_Mutex);
    out.swap(m_Out);
  }
  std::vector<std::string> keys;
  for (auto& entry : out) {
    keys.push_back(entry.first);
    m_Done[entry.first] = std::move(entry.second);
  }
  return keys;
}

int CThumbnailCache::Queued() const {
  std::lock_guard<std::mutex> lock(m_Mutex);
  return m_nQueued;
}

int CThumbnailCache::Finished() const {
  std::lock_guard<std::mutex> lock(m_Mutex);
  return m_nFinished;
}

void CThumbnailCache::WaitIdle() {
  {
    std::unique_lock<std::mutex> lock(m_Mutex);
    m_Idle.wait(lock, [this] { return m_Jobs.empty() && m_nBusy == 0; });
  }
  Collect();
}

void CThumbnailCache::Work() {
  std::unique_lock<std::mutex> lock(m_Mutex);
  for (;;) {
    m_Wake.wait(lock, [this] { return m_bStop || !m_Jobs.empty(); });
    if (m_bStop) return;
    Job job = std::move(m_Jobs.front());
    m_Jobs.pop_front();
    ++m_nBusy;
    lock.unlock();
    ThumbnailPicture picture;
    SourcePicture source;
    std::string why;
    bool made = false;
    try {
      made = job.source && job.source(source, why);
    } catch (const std::exception& error) {
      why = error.what();
    }
    if (made && source.width > 0 && source.height > 0 &&
        source.rgba.size() >= size_t(source.width) * size_t(source.height) * 4) {
      picture = Scale(source, m_nSize);
    } else {
      picture = Placeholder(m_nSize, why.empty() ? "the picture has no pixels" : why);
    }
    lock.lock();
    m_Out.emplace_back(job.key, std::move(picture));
    ++m_nFinished;
    --m_nBusy;
    if (m_Jobs.empty() && m_nBusy == 0) m_Idle.notify_all();
  }
}

CThumbnailCache::Source CThumbnailCache::FileSource(const std::string& path) {
  return [path](SourcePicture& out, std::string& why) {
    RgbaImage image;
    std::string error;
    if (image_codec::DecodeFile(path, image, &error) < 0 || image.width <= 0 || image.height <= 0) {
      why = path + ": " + (error.empty() ? "the picture can not be read" : error);
      return false;
    }
    out.width = image.width;
    out.height = image.height;
    out.rgba = std::move(image.pixels);
    return true;
  };
}

CThumbnailCache::Source CThumbnailCache::PixelSource(int width, int height, std::vector<uint8_t> rgba, bool bottomUp) {
  return [width, height, rgba = std::move(rgba), bottomUp](SourcePicture& out, std::string& why) {
    if (width <= 0 || height <= 0 || rgba.size() < size_t(width) * size_t(height) * 4) {
      why = "the picture has no pixels";
      return false;
    }
    out.width = width;
    out.height = height;
    out.rgba.resize(size_t(width) * height * 4);
    for (int y = 0; y < height; ++y) {
      const int from = bottomUp ? height - 1 - y : y;
      std::copy_n(rgba.begin() + ptrdiff_t(from) * width * 4, size_t(width) * 4, out.rgba.begin() + ptrdiff_t(y) * width * 4);
    }
    return true;
  };
}

ThumbnailPicture CThumbnailCache::Scale(const SourcePicture& picture, int size) {
  ThumbnailPicture out;
  out.width = out.height = size;
  out.rgba.assign(size_t(size) * size * 4, 0);
  const int longer = std::max(picture.width, picture.height);
  const int w = std::max(1, picture.width * size / longer), h = std::max(1, picture.height * size / longer);
  const int x0 = (size - w) / 2, y0 = (size - h) / 2;
  for (int y = 0; y < h; ++y) {
    const int sy0 = y * picture.height / h, sy1 = std::max(sy0 + 1, (y + 1) * picture.height / h);
    for (int x = 0; x < w; ++x) {
      const int sx0 = x * picture.width / w, sx1 = std::max(sx0 + 1, (x + 1) * picture.width / w);
      uint64_t sum[4] = {0, 0, 0, 0};
      for (int sy = sy0; sy < sy1; ++sy)
        for (int sx = sx0; sx < sx1; ++sx)
          for (int c = 0; c < 4; ++c) sum[c] += picture.rgba[(size_t(sy) * picture.width + sx) * 4 + c];
      const uint64_t n = uint64_t(sy1 - sy0) * uint64_t(sx1 - sx0);
      for (int c = 0; c < 4; ++c) out.rgba[(size_t(y0 + y) * size + x0 + x) * 4 + c] = uint8_t(sum[c] / n);
    }
  }
  return out;
}

ThumbnailPicture CThumbnailCache::Placeholder(int size, const std::string& message) {
  ThumbnailPicture out;
  out.width = out.height = size;
  out.damaged = true;
  out.message = message;
  out.rgba.resize(size_t(size) * size * 4);
  for (int y = 0; y < size; ++y)
    for (int x = 0; x < size; ++x) {
      const bool cross = std::abs(x - y) <= 1 || std::abs(x + y - (size - 1)) <= 1;
      const bool edge = x == 0 || y == 0 || x == size - 1 || y == size - 1;
      const uint8_t v = cross ? 200 : edge ? 90 : 150;
      uint8_t* p = &out.rgba[(size_t(y) * size + x) * 4];
      p[0] = cross ? 190 : v;
      p[1] = cross ? 40 : v;
      p[2] = cross ? 40 : v;
      p[3] = 255;
    }
  return out;
}
