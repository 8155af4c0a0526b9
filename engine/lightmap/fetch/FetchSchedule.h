#pragma once
// The work queue of a generate stage: it walks the bake engine's input
// stages and their groups (lightmap groups and vertex-colour groups), keeps
// a fetcher for the current group that hands out batches of DataRef
// records, pins the bands the records point into, gives every worker thread
// its own kd intersector, and writes a finished group's result into its
// lightmap texture or vertex colours.
//
//   CPixelFetcherInterp  a lightmap in shrinking strides: a texel whose
//                        already computed neighbours agree is settled by
//                        interpolation instead of being handed out
//   CVertexCoFetcher     every vertex sample of a vertex-colour group at once
//   CPixelFetcherMS      only the texels on colour edges, in one batch
//
// Schedule codes: 0 work queued (or a batch settled without records),
// kScheduleDone (every input stage done), kScheduleNextGroup,
// kScheduleNextInput, and kFetcherExhausted from a fetcher.
//
// Threads: the schedule and the fetchers are used by the thread that runs
// the stage's slices, outside the parallel regions (the interpolating
// fetcher spreads each pass over the threads by rows itself), except that a step
// (bake/GenerateStep.h) takes the queued records with NumFetched and
// FetchAndPop or TakeRecords inside its region, one thread at a time; inside a region each
// worker takes only its own intersector (GetThreadIntector).

#include <deque>
#include <limits>
#include <memory>
#include <span>
#include <vector>

#include "lightmap/BakeStages.h"
#include "lightmap/LightMapInfo.h"

class BakingParam;
class SGIntersectorKDImp;

namespace RavelPipeline {
class CVertexBakeData;
class RadLMGroup;
}  // namespace RavelPipeline

constexpr long kScheduleDone = 0x10000000;
constexpr long kScheduleNextGroup = 0x40000000;
constexpr long kScheduleNextInput = 0x50000000;
constexpr long kFetcherExhausted = 0x60000000;

struct FetchParam {
  FetchParam(int outBand, int needBands, bool threadIntersector)
      : m_nOutBand(outBand), m_nNeedBands(needBands), m_bThreadIntersector(threadIntersector) {}

  int m_nOutBand;                 // the band the stage writes
  int m_nNeedBands;               // bands of every record; pinned at group start
  bool m_bFilterOnFinish = true;  // smooth the output band's edges when a lightmap group is done
  bool m_bThreadIntersector;      // one scene intersector per processor
  bool m_bEdgeFetch = false;      // lightmap groups through CPixelFetcherMS
  int m_nInputMask = 0xF0F;       // input stages sharing no bit are skipped
  int m_nApplyBands = -1;         // band mask of the apply step; 0: never applied
  bool m_bClearOnStart = true;    // empty the output band when a lightmap group starts
  // A finished lightmap group's edge filter waits to run on one thread of
  // the next group's step, and its composition on one thread of the step
  // after that (RunSideWork), while the other threads compute the records
  // of the groups that follow; the composed texture is handed to the scene
  // at the next group change after it (or when the schedule moves on, or
  // ApplyCurrentData is called), on the driving thread. Only for stages
  // whose rays read nothing of the groups' output bands.
  bool m_bFinishBeside = false;
};

class CFetcher : public Refobj {
 public:
  ~CFetcher() override = default;
  // Replaces out's records with the next batch: 0; or kFetcherExhausted,
  // leaving out as it is.
  virtual long Fetch(std::vector<DataRef>& out) = 0;
  // Texels the last Fetch settled without a record.
  virtual int GetLastSkipedCount() { return 0; }
};

class CPixelFetcherInterp : public CFetcher {
 public:
  CPixelFetcherInterp(int firstStride, float threshold, CLightMapInfo* info, int outBand, int mask);
  ~CPixelFetcherInterp() override;

  long Fetch(std::vector<DataRef>& out) override;
  int GetLastSkipedCount() override { return m_nSkipped; }

  // Whether the output values of the records are similar under the
  // threshold (false without a typed output set or for an uncovered texel).
  virtual bool IsUniform2(const DataRef& a, const DataRef& b);
  virtual bool IsUniform4(const DataRef& a, const DataRef& b, const DataRef& c, const DataRef& d);
  // t's output value := the mean of the others'; t computed.
  virtual void Interpolate2(const DataRef& a, const DataRef& b, const DataRef& t);
  virtual void Interpolate4(const DataRef& a, const DataRef& b, const DataRef& c, const DataRef& d,
                            const DataRef& t);

 private:
  bool Eligible(int row, int col);
  // GetDataRef of the record's mask (from the pass's band pointers while a
  // pass runs).
  DataRef Ref(int row, int col);
  // Output value of a texel as floats (colour, byte / 255 or the signed byte).
  PixelFloat Value(int row, int col);
  void Store(int row, int col, const PixelFloat& value);
  void Settle(int row, int col, const PixelFloat& value);
  // Marks the output band and the pixel states modified.
  void MarkSettled();
  // visit(row, records) -> texels settled, for the rows first, first + step,
  // ... on all threads; each row reads texels of earlier passes and writes
  // only its own, and its records join out in row order, so a pass hands out
  // the same list on any number of threads.
  template <class Visit>
  void EachRow(int first, int step, std::vector<DataRef>& out, Visit&& visit);
  void PassCoarse(std::vector<DataRef>& out);
  void PassPairs(std::vector<DataRef>& out, bool horizontal);
  void PassCentres(std::vector<DataRef>& out);

  class TexelRefs;
  CLightMapInfo* m_pInfo;
  int m_nMask;
  const TexelRefs* m_pRefs = nullptr;  // while a pass runs
  int m_nStride;
  int m_nPhase = 0;
  int m_nFirstStride;
  float m_fThreshold;
  int m_nSkipped = 0;
  ref_pointer<LightMapData::CLMDataSet> m_pOut;
  LightMapData::CLMDataSetColor* m_pColor = nullptr;
  LightMapData::CLMDataSetFloat_BYTE* m_pByte = nullptr;
  LightMapData::CLMDataSetSignedChar* m_pChar = nullptr;
};

class CVertexCoFetcher : public CFetcher {
 public:
  CVertexCoFetcher(int mask, RavelPipeline::CVertexBakeData* group) : m_nMask(mask), m_pGroup(group) {}
  long Fetch(std::vector<DataRef>& out) override;

 private:
  int m_nMask;
  RavelPipeline::CVertexBakeData* m_pGroup;  // not owned
  bool m_bDone = false;
};

class CPixelFetcherMS : public CFetcher {
 public:
  CPixelFetcherMS(int outBand, BakingParam* settings, CLightMapInfo* info)
      : m_nOutBand(outBand), m_pSettings(settings), m_pInfo(info) {}
  long Fetch(std::vector<DataRef>& out) override;

 private:
  int m_nOutBand;
  bool m_bDone = false;
  BakingParam* m_pSettings;  // not owned
  CLightMapInfo* m_pInfo;    // not owned
};

// The records (output band only, no pins) of every texel on the dark side
// of an edge of the band under the threshold, row by row; 0.
long RefineEdges(int band, float threshold, std::vector<DataRef>& out, CLightMapInfo& info);
// The same for the rows [firstRow, endRow) only (clamped to the map),
// appended to out: the rows of a map in consecutive ranges give what
// RefineEdges gives.
long RefineEdgeRows(int band, float threshold, int firstRow, int endRow, std::vector<DataRef>& out,
                    CLightMapInfo& info);

class CFetcherSchedule : public Refobj {
 public:
  CFetcherSchedule(TirvaneEngineAPI::IBakeEngine& engine, FetchParam param);
  ~CFetcherSchedule() override;
  CFetcherSchedule(const CFetcherSchedule&) = delete;
  CFetcherSchedule& operator=(const CFetcherSchedule&) = delete;

  // The start of a time-budgeted step of `seconds`: a part of a group's
  // finish asked for after the step's first PrepareFetch waits for the
  // next step when the time left is shorter than the longest part so far
  // or than half the step.
  // Without it every part runs when asked.
  void StartStep(float seconds);
  // The end of that step: until the next StartStep every part runs when
  // asked again (a stage may ask before its step begins).
  void EndStep();
  long PrepareFetch();
  // The last queued record (counted as fetched); the default record when
  // the queue is empty.
  DataRef FetchAndPop();
  // Takes up to `most` of the queued records at once (counted as fetched):
  // the records FetchAndPop would have given, in the queue's order. They
  // stay in place until the next PrepareFetch refills the queue.
  std::span<DataRef> TakeRecords(size_t most);
  int NumFetched() const { return static_cast<int>(m_nQueued); }
  float GetProcess() const { return static_cast<float>(m_nFetched) / static_cast<float>(m_nTotalWork); }
  TirvaneEngineAPI::CInputStage* GetCurrInputStage() const;
  TirvaneEngineAPI::IBakeGroup* GetCurrGroup() const;
  // Writes the current group's result (lightmap: always; vertex colours:
  // when final); 0.
  long ApplyCurrentData(bool final);
  // Pins the mask's bands of every lightmap group of the current input
  // stage until UnlockGlobalData or the end of the schedule.
  void LockGlobalData(unsigned long mask);
  void UnlockGlobalData() { m_GlobalLockers.clear(); }
  // Work of finished groups that threads of the next step's region do
  // beside the records (m_bFinishBeside): the number of pieces (one for
  // each group waiting: its edge filter, or once filtered its
  // composition), asked before the region; and one piece, on one thread of
  // the region while the others take records or other pieces.
  int SideWorkCount();
  void RunSideWork(int piece);
  // The calling OpenMP thread's intersector; null without per-thread ones.
  SGIntersectorKDImp* GetThreadIntector() const;
  void LockTexture(unsigned long) {}
  void DrawInfo() {}

  const FetchParam& Param() const { return m_Param; }
  BakingParam* Settings() const { return m_pSettings; }
  int Fetched() const { return m_nFetched; }
  int TotalWork() const { return m_nTotalWork; }

  // The output band of a lightmap group, made when missing; null for band 0
  // or another kind of group.
  static LightMapData::CLMDataSet* GetOrCreateOutputBand(TirvaneEngineAPI::DataBand band,
                                                         TirvaneEngineAPI::IBakeGroup* group);

 private:
  void InitIntersector();
  void FreeIntersector();
  void InitMFetcher();
  void OnGroupStart(TirvaneEngineAPI::IBakeGroup* group);
  void OnGroupFinish(TirvaneEngineAPI::IBakeGroup* group);
  long AdvanceGroup();
  long AdvanceInput();
  // The end of a lightmap group: the edge filter of its output band and the
  // composition of its texture (on any one thread: they page in nothing and
  // make no pageable set), then the texture's hand-over to the scene (on
  // the driving thread, outside the regions).
  void FilterEdges(RavelPipeline::RadLMGroup& group);
  // The two halves of FilterEdges: the edges of the rows [firstRow,
  // endRow) appended to edges, and their filter.
  void FindEdges(RavelPipeline::RadLMGroup& group, int firstRow, int endRow, std::vector<DataRef>& edges);
  void FilterFound(RavelPipeline::RadLMGroup& group, const std::vector<DataRef>& edges);
  void ComposeFinished(RavelPipeline::RadLMGroup& group);
  struct Finishing;
  // The next part of a waiting group's finish: its filter, or else its
  // composition.
  void AdvanceFinishing(Finishing& job);
  // Hands over the textures of the waiting groups that are composed and of
  // the oldest ones past `keep` (filtered and composed on this thread when
  // no step did it), oldest first; rethrows what stopped a group's filter
  // or composition (a composition out of memory disables the group and
  // throws it).
  void SettleFinishing(size_t keep);
  // SettleFinishing of every waiting group.
  void CompleteFinishing();
  // The next part of the oldest waiting group's finish, and the hand-over
  // of what is composed; false when no group waits.
  bool FinishOnePart();
  const std::vector<ref_pointer<TirvaneEngineAPI::CInputStage>>& Inputs() const;

  TirvaneEngineAPI::IBakeEngine& m_Engine;
  FetchParam m_Param;
  std::vector<SGIntersectorKDImp*> m_Intersectors;  // owned
  bool m_bIntersectorsFreed = false;
  std::vector<DataRef> m_Queue;
  size_t m_nQueued = 0;  // records of m_Queue not yet taken (its first ones)
  ref_pointer<CFetcher> m_pFetcher;
  // The groups finishing beside the current one, oldest first (at most two:
  // one composed, one filtered, beside a group's rays).
  std::deque<std::unique_ptr<Finishing>> m_Finishing;
  std::vector<Finishing*> m_SidePieces;  // of the coming region
  bool m_bInputEnding = false;  // the input's groups are done: the waiting ones finish
  bool m_bGroupEnding = false;  // the current group is done: the next starts once it has finished
  bool m_bHoldNextGroup = false;  // the next group waits for the finish of the groups before it
  // The step's end on the steady clock and its length (seconds), whether the step has not
  // asked for records yet, whether the current call is its first, and the
  // longest part of a finish so far.
  double m_fStepEnd = std::numeric_limits<double>::infinity();
  double m_fStepSeconds = 0.0;
  bool m_bStepFresh = false;
  bool m_bStepStarting = false;
  double m_fLongestPart = 0.0;
  CLightMapInfo::LockerList m_GlobalLockers;
  CLightMapInfo::LockerList m_GroupLockers;
  BakingParam* m_pSettings = nullptr;
  int m_nTotalWork = 1;
  int m_nFetched = 0;
  int m_nGroup = -1;
  int m_nFirstStride = 1;
  float m_fThreshold = 0.0f;
  int m_nInput = 0;
};

// The lightmap group behind a bake group, or null.
RavelPipeline::RadLMGroup* AsLightMapGroup(TirvaneEngineAPI::IBakeGroup* group);
