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
#include <functional>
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

// Reads the input as a scene file of `extension` with `load` (which empties
// what the last input left first), writes what was read with `write`, reads
// that text back and writes it again: the two texts must be the same.
inline void CheckRoundTrip(const uint8_t* data, size_t size, const std::string& extension,
                           const std::function<bool(const char* path)>& load,
                           const std::function<std::string()>& write) {
  const std::string input = "input" + extension, first = "first" + extension;
  WriteFile(input.c_str(), std::string(reinterpret_cast<const char*>(data), size));
  if (!load(input.c_str())) return;
  std::string text = write();
  WriteFile(first.c_str(), text);
  Check(load(first.c_str()));
  Check(text == write());
}

}  // namespace scenefuzz
