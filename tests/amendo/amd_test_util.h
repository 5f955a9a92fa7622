// Helpers shared by the upgrade tool tests: a scratch directory that is the current
// directory while a test runs, whole-file reading and writing, and a small upgrade data set.
#pragma once

#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>

namespace amdtest {

// Creates a fresh directory under the system's temporary directory, makes it the current
// directory and removes it again at the end.
class ScratchDir {
  public:
    ScratchDir() {
        old_ = std::filesystem::current_path();
        std::string templ = (std::filesystem::temp_directory_path() / "amdtestXXXXXX").string();
        char* made = mkdtemp(templ.data());
        if (!made) std::abort();
        path_ = made;
        std::filesystem::current_path(path_);
    }
    ~ScratchDir() {
        std::filesystem::current_path(old_);
        std::error_code ec;
        std::filesystem::remove_all(path_, ec);
    }
    ScratchDir(const ScratchDir&) = delete;
    ScratchDir& operator=(const ScratchDir&) = delete;
    const std::filesystem::path& path() const { return path_; }

  private:
    std::filesystem::path old_, path_;
};

inline void write_file(const std::string& path, const std::string& bytes) {
    std::filesystem::path p(path);
    if (p.has_parent_path()) std::filesystem::create_directories(p.parent_path());
    std::ofstream f(path, std::ios::binary | std::ios::trunc);
    f << bytes;
}

inline std::string read_file(const std::string& path) {
    std::ifstream f(path, std::ios::binary);
    std::ostringstream s;
    s << f.rdbuf();
    return s.str();
}

inline bool exists(const std::string& path) {
    return std::filesystem::exists(path);
}

// Upgrade data used throughout the tests: every special rule has its entry.
inline const char kDat[] = "get_time,*TIME,new_time\n"
                           "get_date *DATE new_date\n"
                           "wn0, *WN0, wn_obj\n"
                           "wn0ptr,*WN0,wn_full\n"
                           "wn0.,*WN0,wn_full->\n"
                           "K_A,*SIGN_CHANGE\n"
                           "K_B,*SIGN_CHANGE,K_BB\n"
                           "K_C,*OTHER\n"
                           "old_fn,*RENAMED,new_fn\n"
                           "other_fn,*RENAMED,other_new\n"
                           "explain_only,*NOTE\n"
                           "lonely\n"
                           "a.b,*RENAMED,a_b\n"
                           "missing,*NOSUCH,repl_missing\n"
                           "deref,*RENAMED,(*ptr)->x\n";

inline const char kTxt[] = "*TIME\n"
                           "=Time:\n"
                           "+time plus\n"
                           "time full\n"
                           "*DATE\n"
                           "=Date:\n"
                           "+date plus\n"
                           "*WN0\n"
                           "=Window:\n"
                           "+wn plus\n"
                           "wn full\n"
                           "*SIGN_CHANGE\n"
                           "=Sign:\n"
                           "+sign plus\n"
                           "*OTHER\n"
                           "=Other:\n"
                           "*RENAMED\n"
                           "=Renamed:\n"
                           "+ren plus\n"
                           "+ren plus two\n"
                           "ren full with */ inside\n"
                           "*NOTE,A\n"
                           "=Note:\n"
                           "+note plus\n"
                           "note full\n";

} // namespace amdtest
