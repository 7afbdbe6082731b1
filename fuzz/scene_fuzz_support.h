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

#include "fuzz_paths.h"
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
inline std::filesystem::path& Root() {
  static std::filesystem::path root;
  return root;
}

}  // namespace scenefuzz

extern "C" int LLVMFuzzerInitialize(int* argc, char*** argv) {
  namespace fs = std::filesystem;
  if (argc && argv && *argv) fuzzpaths::MakePathsAbsolute(argc, argv);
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
