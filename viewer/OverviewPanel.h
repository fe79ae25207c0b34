#pragma once
// The overview strip beside the chart: the whole file's range, min to max per pixel column for
// each shown channel, pauses hatched, the cursor's place marked. A worker thread with its own
// read-only connection fills the model from the segments and hands copies to the UI thread as
// it goes; a click moves the cursor to the clicked time.
#include <QWidget>
#include <atomic>
#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <thread>
#include <vector>

#include "viewer/OverviewModel.h"
#include "viewer/ViewArch_Widget_panel.h"

class TOverviewPanel : public QWidget {
 public:
  explicit TOverviewPanel(QWidget* owner);
  ~TOverviewPanel() override;

  // Starts a new pass over `path` for the time range [from_ms, to_ms] and the shown channels,
  // one column per pixel of the width.
  void Start(const std::string& path, int64_t from_ms, int64_t to_ms,
             std::vector<int32_t> channels);
  // Stops and joins the pass under way; the model stays as far as it came. Runs before the
  // frame releases its file.
  void Stop();
  // Forgets the model: nothing is drawn.
  void Clear();

  bool Complete() const { return complete_; }
  bool Failed() const { return failed_; }
  // Why the pass failed (the database's message).
  const std::string& Error() const { return error_; }
  const viewer::TOverviewModel& Model() const { return *model_; }
  void SetCursorTime(int64_t t_ms);
  void SetColors(const TLineMap* colors) { colors_ = colors; }
  // Bytes of samples read between two hand-overs to the UI thread (for the next Start).
  void SetHandOverBytes(int64_t bytes) { hand_over_bytes_ = bytes; }

  // A click: the time at the clicked column's start.
  std::function<void(int64_t t_ms)> onPick;
  // Every hand-over from the worker (tests wait for Complete through the event loop).
  std::function<void()> onProgress;

 protected:
  void paintEvent(QPaintEvent* event) override;
  void mousePressEvent(QMouseEvent* event) override;

 private:
  // One worker's pass over its part of the file's segments.
  void Work(std::size_t part, const std::string& path, int64_t from_id, int64_t to_id,
            const viewer::TOverviewModel& empty, uint64_t run, int64_t every);
  void Publish(std::size_t part, std::shared_ptr<const viewer::TOverviewModel> m, bool done,
               const std::string& error, uint64_t run);

  std::shared_ptr<const viewer::TOverviewModel> model_;
  const TLineMap* colors_ = nullptr;
  int64_t cursor_ms_ = -1;
  bool complete_ = false, failed_ = false;
  std::string error_;
  int64_t hand_over_bytes_ = 16 << 20;  // a few dozen copies on a large file
  uint64_t run_ = 0;                    // hand-overs of an earlier pass are dropped
  // Each worker's latest copy and whether it finished; the model shown is their merge.
  std::vector<std::shared_ptr<const viewer::TOverviewModel>> parts_;
  std::vector<char> parts_done_;
  std::atomic<bool> stop_{false};
  std::vector<std::thread> workers_;
};
