// The scratch directory a fuzz target writes its files in: made once, entered
// for each input and left after it (the fuzzer's corpus and artifact paths
// are relative to where it started), removed at exit with the one file the
// target keeps there.
#pragma once
#include <fcntl.h>
#include <unistd.h>

#include <cstdlib>
#include <string>

namespace fuzz_scratch {

inline std::string directory;
inline std::string kept_file;  // empty: the target removes its files itself
inline int home_fd = -1;

// Under $TMPDIR (else /tmp), named grinbox-fuzz-TAG-XXXXXX.
inline void make(const char* tag, const char* kept = "") {
    home_fd = open(".", O_RDONLY | O_DIRECTORY);
    const char* tmp = getenv("TMPDIR");
    directory = std::string(tmp && *tmp ? tmp : "/tmp") + "/grinbox-fuzz-" + tag + "-XXXXXX";
    kept_file = kept;
    if (home_fd < 0 || !mkdtemp(directory.data())) abort();
    atexit([] {
        if (!kept_file.empty()) unlink((directory + "/" + kept_file).c_str());
        rmdir(directory.c_str());
    });
}

inline void enter() {
    if (chdir(directory.c_str()) != 0) abort();
}

inline void leave() {
    if (fchdir(home_fd) != 0) abort();
}

}  // namespace fuzz_scratch
