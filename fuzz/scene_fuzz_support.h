// scene_fuzz_support.h -- what the scene-file fuzz targets share: a world
// kept for the whole run, a work folder the inputs are written to, and the
// data files compiled the way the scene loader compiles them (the file's
// text the initial value of one extern object, through an include line).
#pragma once

#include <unistd.h>

#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <string>
#include <vector>

#include "platform/platform_public.h"
#include "script/script_public.h"
#include "world/world_local.h"
#include "world/world_scene_files.h"

namespace scenefuzz {

// Stops the run: the fuzzer reports the input.
inline void Check(bool ok) {
  if (!ok) __builtin_trap();
}

// The run's work folder under /tmp (the loaders read files, and a file
// that does not compile leaves the error files in the working folder).
// Before the target moves there, every path of its command line is made
// absolute: corpus folders, inputs and artifacts stay where they were given,
// and crash files land in the folder it was started from. libFuzzer reads
// its arguments only after LLVMFuzzerInitialize, from the same argv.
inline void MakePathsAbsolute(int* argc, char*** argv) {
  namespace fs = std::filesystem;
  static std::vector<std::string> texts;
  static std::vector<char*> pointers;
  const fs::path start = fs::current_path();
  const char* kPathFlags[] = {"-artifact_prefix=", "-exact_artifact_path=", "-dict=", "-merge_control_file=",
                              "-features_dir=", "-mutation_graph_file=", "-stop_file=", "-seed_inputs="};
  bool prefixGiven = false;
  texts.push_back((*argv)[0]);
  for (int i = 1; i < *argc; i++) {
    std::string arg = (*argv)[i];
    if (!arg.empty() && arg[0] != '-') {
      arg = (start / arg).lexically_normal().string();
    } else {
      for (const char* flag : kPathFlags) {
        size_t n = std::strlen(flag);
        if (arg.compare(0, n, flag) != 0 || arg.size() == n || arg[n] == '/' || arg[n] == '@') continue;
        // A prefix keeps its trailing "/" (it names a folder to write into).
        arg = flag + (start / arg.substr(n)).string();
      }
      prefixGiven |= arg.compare(0, 17, "-artifact_prefix=") == 0;
    }
    texts.push_back(arg);
  }
  if (!prefixGiven) texts.push_back("-artifact_prefix=" + start.string() + "/");
  for (std::string& t : texts) pointers.push_back(t.data());
  pointers.push_back(nullptr);
  *argc = int(texts.size());
  *argv = pointers.data();
}

inline std::filesystem::path& Root() {
  static std::filesystem::path root;
  return root;
}

}  // namespace scenefuzz

extern "C" int LLVMFuzzerInitialize(int* argc, char*** argv) {
  namespace fs = std::filesystem;
  if (argc && argv && *argv) scenefuzz::MakePathsAbsolute(argc, argv);
  char pattern[] = "/tmp/tkw4-scene-fuzz-XXXXXX";
  if (!mkdtemp(pattern)) std::abort();
  scenefuzz::Root() = pattern;
  fs::current_path(scenefuzz::Root());
  std::atexit([] {
    std::error_code ignored;
    fs::remove_all(scenefuzz::Root(), ignored);
  });
  return 0;
}

namespace scenefuzz {

inline void WriteFile(const char* name, const std::string& text) {
  std::string reason;
  if (!platform::WriteWholeFile(name, text.data(), text.size(), &reason)) std::abort();
}

// One world for the run (no renderer, no sound, no log): every input starts
// from an emptied script engine.
inline world::GameWorld& World() {
  static world::GameWorld* world = new world::GameWorld;
  return *world;
}

inline void EmptyEngine(world::GameWorld& world) {
  world.scriptEngine.ClearScriptEngine();
  world.scriptEngine.ResetScriptEngine(nullptr, nullptr);
}

// Compiles `file` as the value of the extern object `global`, as the scene
// loader's wrapper does; the compound, or null (compile errors, no object).
inline const script::CScriptArray* CompileDataFile(world::GameWorld& world, const char* global, const char* file) {
  std::string text = std::string("extern object ") + global + "=\r\n#include\"" + file + "\"\r\n;\r\n";
  script::ScriptEngine& se = world.scriptEngine;
  if (se.LoadScriptMemory(text.c_str(), global) != 1) return nullptr;
  script::CScriptValue* value = se.FindGlobal(global);
  const script::CScriptValue* data = value ? script::FollowRefer(value) : nullptr;
  return data && data->type == script::kValueCompound ? data->data.array : nullptr;
}

}  // namespace scenefuzz
