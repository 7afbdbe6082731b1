// fuzz_paths.h -- the command line of a fuzz target that works in a folder
// of its own: before the target moves there, every path of its command line
// is made absolute, so corpus folders, inputs and artifacts stay where they
// were given and crash files land in the folder it was started from.
// libFuzzer reads its arguments only after LLVMFuzzerInitialize, from the
// same argv.
#pragma once

#include <cstring>
#include <filesystem>
#include <string>
#include <vector>

namespace fuzzpaths {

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

}  // namespace fuzzpaths
