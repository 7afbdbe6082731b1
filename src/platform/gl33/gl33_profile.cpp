// gl33_profile.cpp -- the draw profile (DrawProfile in gl33_local.h): where
// a frame's GL time goes, per target size and program.

#include <SDL2/SDL.h>

#include <time.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <vector>

#include "platform/gl33/gl33_local.h"

namespace platform {

namespace {

// Process-wide CPU time (all threads) in seconds, so a span also counts CPU time spent in the
// driver's own threads.
double ProcessCpuSeconds() {
  timespec t{};
  clock_gettime(CLOCK_PROCESS_CPUTIME_ID, &t);
  return double(t.tv_sec) + double(t.tv_nsec) * 1e-9;
}

}  // namespace

void StartProfile(GfxDevice* dev) {
  const char* flag = std::getenv("TKW4_GL_PROFILE");
  // Profiling is on for any non-empty value not starting with '0', e.g. "1" or "5".
  dev->profile.on = flag && *flag && *flag != '0';
  // TKW4_GL_PROFILE=N (N > 1) also lists every draw of the Nth frame.
  const int list = flag ? std::atoi(flag) : 0;
  // "1" only profiles; "3" also prints each draw of frame 3, the frame counter's value when that
  // frame's draws run.
  dev->profile.listFrame = list > 1 ? list : 0;
  // TKW4_GL_PROFILE_FRAMES=N: frames are counted at each present instead
  // (for a program that never resets the counters, the engine itself), and
  // the table is printed once N frames are in.
  const char* frames = std::getenv("TKW4_GL_PROFILE_FRAMES");
  // A positive count moves frame counting from ProfileFrame to ProfilePresent.
  dev->profile.reportAt = frames ? std::atoi(frames) : 0;
  // One query object is reused by every measured draw.
  if (dev->profile.on) glGenQueries(1, &dev->profile.query);
}

void ProfileName(GfxDevice* dev, GLuint program, const std::string& name) {
  if (dev->profile.on && program) dev->profile.names[program] = name;
}

void ProfileBegin(GfxDevice* dev) {
  DrawProfile& p = dev->profile;
  // Nothing is measured until a frame has been counted, so draws before the first ProfileFrame or
  // ProfilePresent are skipped.
  if (!p.on || !p.armed) return;
  // Draining earlier GL work first keeps it out of this draw's time.
  glFinish();
  glBeginQuery(GL_SAMPLES_PASSED, p.query);
  p.start = std::chrono::steady_clock::now();
  p.cpuStart = ProcessCpuSeconds();
}

void ProfileEnd(GfxDevice* dev, const char* what) {
  DrawProfile& p = dev->profile;
  if (!p.on || !p.armed) return;
  glEndQuery(GL_SAMPLES_PASSED);
  // Waiting for the draw to finish makes the wall time cover its GPU work, not just its
  // submission.
  glFinish();
  double ms = std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - p.start).count();
  double cpuMs = (ProcessCpuSeconds() - p.cpuStart) * 1e3;
  GLuint samples = 0;
  glGetQueryObjectuiv(p.query, GL_QUERY_RESULT, &samples);
  char key[160];
  int w = dev->targets[0] ? dev->targets[0]->width : 0, h = dev->targets[0] ? dev->targets[0]->height : 0;
  auto name = p.names.find(dev->currentProgram);
  // Entries are grouped by this key, e.g. "640x480  copy     (device's own)"; a key longer than
  // the buffer is cut short, and cut keys can merge.
  std::snprintf(key, sizeof key, "%4dx%-4d %-8s %s", w, h, what,
                name != p.names.end() ? name->second.c_str() : "(device's own)");
  if (p.listFrame > 0 && p.frames == p.listFrame)
    std::fprintf(stderr, "  %8.3f ms %8.3f cpu ms %8u samples  %s\n", ms, cpuMs, samples, key);
  DrawProfile::Entry& e = p.entries[key];
  e.ms += ms;
  e.cpuMs += cpuMs;
  e.draws++;
  e.samples += samples;
}

void ProfileFrame(GfxDevice* dev) {
  DrawProfile& p = dev->profile;
  // With a report count set, ProfilePresent arms and counts instead.
  if (!p.on || p.reportAt > 0) return;
  p.armed = true;
  p.frames++;
}

namespace {

void PrintProfile(const DrawProfile& p) {
  std::vector<std::pair<std::string, DrawProfile::Entry>> rows(p.entries.begin(), p.entries.end());
  // Rows are ordered by CPU time, largest first.
  std::sort(rows.begin(), rows.end(), [](const auto& a, const auto& b) { return a.second.cpuMs > b.second.cpuMs; });
  double total = 0, cpuTotal = 0;
  for (const auto& r : rows) total += r.second.ms, cpuTotal += r.second.cpuMs;
  // Every column is a per-frame average over the counted frames.
  double n = double(p.frames);
  std::fprintf(stderr, "draw profile, per frame over %d frames (each draw finished alone): %.2f ms, %.2f cpu ms\n",
               p.frames, total / n, cpuTotal / n);
  std::fprintf(stderr, "%9s %9s %7s %10s %9s  %s\n", "ms", "cpu ms", "draws", "samples", "ns/sample",
               "target, call, program");
  for (const auto& r : rows) {
    const DrawProfile::Entry& e = r.second;
    // Nanoseconds per sample, e.g. 2 ms over 1,000,000 samples gives 2.0.
    std::fprintf(stderr, "%9.3f %9.3f %7.1f %10.0f %9.1f  %s\n", e.ms / n, e.cpuMs / n, double(e.draws) / n,
                 double(e.samples) / n, e.samples ? e.ms * 1e6 / double(e.samples) : 0.0, r.first.c_str());
  }
}

}  // namespace

void ProfilePresent(GfxDevice* dev) {
  DrawProfile& p = dev->profile;
  if (!p.on || p.reportAt <= 0) return;
  // With reportAt 1, the first present arms and counts frame 1, and the second present prints.
  if (p.frames == p.reportAt) {
    PrintProfile(p);
    p.on = false;  // once: the device's release prints nothing more
    return;
  }
  p.armed = true;
  p.frames++;
}

void ReportProfile(GfxDevice* dev) {
  DrawProfile& p = dev->profile;
  // The query is deleted even when profiling was switched off after its report.
  if (p.query) glDeleteQueries(1, &p.query);
  p.query = 0;
  // A run that counted no frames prints nothing, which also keeps the averages from dividing by
  // zero.
  if (!p.on || p.frames == 0) return;
  PrintProfile(p);
}

}  // namespace platform
