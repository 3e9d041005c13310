// A scratch directory that a test works in; the previous working directory comes back
// at the end.
#pragma once
#include <unistd.h>

#include <cstdlib>
#include <fstream>
#include <string>

namespace ql::test {

class TempDir {
   public:
    TempDir() {
        char tmpl[] = "/tmp/qltestXXXXXX";
        path_ = ::mkdtemp(tmpl);
        char buf[4096];
        old_ = ::getcwd(buf, sizeof buf) ? buf : "/";
        if (::chdir(path_.c_str()) != 0) std::abort();
    }
    ~TempDir() {
        if (::chdir(old_.c_str()) != 0) std::abort();
        std::string cmd = "rm -rf '" + path_ + "'";
        if (std::system(cmd.c_str()) != 0) std::abort();
    }
    void write(const std::string& name, const std::string& bytes) const {
        std::ofstream f(path_ + "/" + name, std::ios::binary);
        f << bytes;
    }
    const std::string& path() const { return path_; }

   private:
    std::string path_, old_;
};

}  // namespace ql::test
