// core_files.cpp -- the box of a file the engine could not write: what
// stopped the write, told from the writer's error number and the file.

#include <sys/stat.h>

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <string>

#include "core/core_public.h"

namespace core {

namespace {

// One line of the box, naming the file.
std::string Line(const char* format, const std::string& shown) {
  std::string text(shown.size() + 256, '\0');
  int n = std::snprintf(text.data(), text.size(), format, shown.c_str());
  text.resize(n > 0 ? std::min(size_t(n), text.size() - 1) : 0);
  return text;
}

}  // namespace

int ShowWriteFailure(const char* openFailed, const char* diskFull, const std::string& disk, const std::string& reason,
                     int code) {
  const std::string shown = DiskNameToEngine(disk);
  std::string text;
  struct stat st;
  if (platform::IsDiskFullError(code)) {
    // The file opened and the bytes ran out: the old file is still whole.
    text = std::string(diskFull) + "\n" + Line("\"%s\"", shown);
  } else if (code == EACCES && stat(disk.c_str(), &st) == 0 && !(st.st_mode & (S_IWUSR | S_IWGRP | S_IWOTH))) {
    text = std::string(openFailed) + "\n" + Line(Sjis("\"%s\"は読み取り専用です。"), shown);
  } else if (code == EROFS) {
    text = std::string(openFailed) + "\n" + Line(Sjis("\"%s\"のあるディスクは読み取り専用です。"), shown);
  } else if (code == EACCES || code == EPERM) {
    text = std::string(openFailed) + "\n" + Line(Sjis("\"%s\"に書き込む権限がありません。"), shown);
  } else if (code == ENOENT) {
    text = std::string(openFailed) + "\n" + Line(Sjis("\"%s\"を置くフォルダがありません。"), shown);
  } else {
    text = std::string(openFailed) + "\n" + Line("\"%s\": ", shown) + reason;
  }
  return platform::ShowMessageBox(text.c_str(), kEngineCaption, platform::kMbOk | platform::kMbIconError);
}

}  // namespace core
