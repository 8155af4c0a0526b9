#pragma once
// Thumbnails of pictures made on a worker thread and kept by key. The UI
// thread asks for a key; when the cache has no picture for it yet the source
// is queued, and the worker decodes and scales it. The UI thread takes the
// finished pictures in with Collect (from a timer), which also tells how far
// the queue has got. A picture that can not be made (a damaged or missing
// file) becomes a placeholder with the reason, so one bad file never stops a
// list.
//
// Threads: every member is called on the UI thread; sources run on the
// worker and must touch nothing the UI thread changes.

#include <condition_variable>
#include <cstdint>
#include <deque>
#include <functional>
#include <map>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

struct ThumbnailPicture {
  int width = 0;
  int height = 0;
  std::vector<uint8_t> rgba;  // rows top to bottom, r, g, b, a
  bool damaged = false;       // a placeholder; message says why
  std::string message;
};

// A picture of any size, rows top to bottom, r, g, b, a.
struct SourcePicture {
  int width = 0;
  int height = 0;
  std::vector<uint8_t> rgba;
};

class CThumbnailCache {
 public:
  // Makes the source picture, or returns false with the reason.
  using Source = std::function<bool(SourcePicture& out, std::string& why)>;

  explicit CThumbnailCache(int size);
  ~CThumbnailCache();
  CThumbnailCache(const CThumbnailCache&) = delete;
  CThumbnailCache& operator=(const CThumbnailCache&) = delete;

  int Size() const { return m_nSize; }
  // The finished picture of the key, or null (queued then, once).
  const ThumbnailPicture* Get(const std::string& key, Source source);
  // The finished picture, or null; queues nothing.
  const ThumbnailPicture* Find(const std::string& key) const;
  // Takes the pictures the worker finished into the cache; the keys that
  // came in.
  std::vector<std::string> Collect();
  // Progress of the work asked for since the queue was last empty.
  int Queued() const;
  int Finished() const;
  // Runs until the worker has nothing left and collects (tests).
  void WaitIdle();

  // A source that decodes a picture file.
  static Source FileSource(const std::string& path);
  // A source from pixels taken on the UI thread (rows bottom to top when
  // bottomUp).
  static Source PixelSource(int width, int height, std::vector<uint8_t> rgba, bool bottomUp);
  // Scales a picture into a size × size square (kept in proportion, centred
  // on transparent), with box filtering.
  static ThumbnailPicture Scale(const SourcePicture& picture, int size);
  // The grey placeholder with a cross.
  static ThumbnailPicture Placeholder(int size, const std::string& message);

 private:
  struct Job {
    std::string key;
    Source source;
  };
  void Work();

  const int m_nSize;
  std::map<std::string, ThumbnailPicture> m_Done;  // UI thread
  mutable std::mutex m_Mutex;
  std::condition_variable m_Wake, m_Idle;
  std::deque<Job> m_Jobs;                                      // under m_Mutex
  std::vector<std::pair<std::string, ThumbnailPicture>> m_Out; // under m_Mutex
  std::map<std::string, bool> m_Asked;                         // under m_Mutex
  int m_nQueued = 0, m_nFinished = 0, m_nBusy = 0;             // under m_Mutex
  bool m_bStop = false;
  std::thread m_Worker;
};
