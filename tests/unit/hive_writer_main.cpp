// A child process for the hive tests: writes settings values through the real store.
//   hive_writer PREFIX COUNT   writes PREFIX<i> = i for i < COUNT, and PREFIXLast = i each time
//   hive_writer PREFIX 0       writes PREFIXCounter = 1, 2, ... until it is killed; prints
//                              "ready" once the first write is done

#include "platform/error.h"
#include "platform/registry.h"

#include <cstdio>
#include <cstdlib>
#include <string>

namespace {

void Write(const qv::registry::Key& key, const std::string& name, long long number) {
    key.SetValue(name, qv::registry::RegSz, qv::registry::TextToData(std::to_string(number)));
}

}  // namespace

int main(int argc, char* argv[]) {
    if (argc != 3) return 2;
    const std::string prefix = argv[1];
    const long count = std::strtol(argv[2], nullptr, 10);
    try {
        const auto key =
            qv::registry::Key::Open(qv::registry::Root::CurrentUser, "SOFTWARE\\QVRealm", true);
        if (!key) return 3;
        if (count == 0) {
            for (long long i = 1;; ++i) {
                Write(*key, prefix + "Counter", i);
                if (i == 1) {
                    std::puts("ready");
                    std::fflush(stdout);
                }
            }
        }
        for (long i = 0; i < count; ++i) {
            Write(*key, prefix + std::to_string(i), i);
            Write(*key, prefix + "Last", i);
        }
    } catch (const qv::Exception& e) {
        std::fprintf(stderr, "%s\n", e.what());
        return 1;
    }
    return 0;
}
