// Runs the pagehost program in a private temporary folder, as a user would.
#pragma once

#include <fcntl.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <map>
#include <stdexcept>
#include <sstream>
#include <string>
#include <vector>

// Declared here so runProgram can read the test process's own environment and pass it on to the
// child together with the requested overrides.
extern char** environ;

namespace pagehost::testing {

// Owns a fresh, uniquely named folder under the system temporary directory for as long as the
// object lives; copying is deleted so only one object ever removes it.
class TempFolder {
public:
    TempFolder()
    {
        // mkdtemp replaces the trailing XXXXXX in place, which is why the pattern is a writable
        // std::string and path_ is set only after it succeeds.
        std::string pattern = (std::filesystem::temp_directory_path() / "pagehost-test-XXXXXX").string();
        if (!mkdtemp(pattern.data()))
            throw std::runtime_error("mkdtemp failed");
        path_ = pattern;
    }
    ~TempFolder()
    {
        std::error_code ignored;
        // Errors are swallowed because a destructor must not throw; a folder that cannot be
        // removed is left behind.
        std::filesystem::remove_all(path_, ignored);
    }
    TempFolder(const TempFolder&) = delete;
    TempFolder& operator=(const TempFolder&) = delete;

    const std::filesystem::path& path() const { return path_; }
    std::filesystem::path write(const std::string& name, const std::string& content) const
    {
        const std::filesystem::path file = path_ / name;
        // Missing parent folders are created first, so a nested name such as
        // "site/sub/default.asp" works; an existing file is overwritten.
        std::filesystem::create_directories(file.parent_path());
        std::ofstream(file, std::ios::binary) << content;
        return file;
    }

private:
    std::filesystem::path path_;
};

// Reads the whole file as raw bytes; a file that cannot be opened gives an empty string rather
// than an exception.
inline std::string readFile(const std::filesystem::path& file)
{
    std::ifstream in(file, std::ios::binary);
    std::ostringstream text;
    text << in.rdbuf();
    return text.str();
}

struct ProcessResult {
    // Stays -1 when the program could not be started; otherwise it holds the exit status, or 128
    // plus the signal number when a signal ended the program.
    int exitCode = -1;
    std::string out;
    std::string err;
};

// Runs a program with args; standard output and error are collected apart.
// `environment` adds or replaces variables.
inline ProcessResult runProgram(const std::string& program, const std::vector<std::string>& args,
                                const std::map<std::string, std::string>& environment = {})
{
    // Output goes to files in a private folder rather than to pipes, so a child that writes a lot
    // cannot block on a full pipe while the parent waits; the folder is removed only after both
    // files are read.
    const TempFolder capture;
    const std::string outFile = (capture.path() / "out").string();
    const std::string errFile = (capture.path() / "err").string();

    std::vector<std::string> argStrings = {program};
    argStrings.insert(argStrings.end(), args.begin(), args.end());
    // The pointers point into argStrings, so argStrings must stay alive until the spawn; the list
    // ends with the null pointer that exec-style calls expect.
    std::vector<char*> argv;
    for (auto& a : argStrings)
        argv.push_back(a.data());
    argv.push_back(nullptr);

    std::vector<std::string> envStrings;
    for (char** e = environ; *e; ++e) {
        const std::string entry = *e;
        // An inherited variable that is also named in `environment` is dropped here, so the
        // override added below is its only entry; an entry without '=' is compared whole, because
        // find then returns npos.
        if (!environment.count(entry.substr(0, entry.find('='))))
            envStrings.push_back(entry);
    }
    for (const auto& [name, value] : environment)
        envStrings.push_back(name + "=" + value);
    std::vector<char*> envp;
    for (auto& e : envStrings)
        envp.push_back(e.data());
    envp.push_back(nullptr);

    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    // Standard input is /dev/null, so a program that reads input sees end of file at once instead
    // of waiting.
    posix_spawn_file_actions_addopen(&actions, 0, "/dev/null", O_RDONLY, 0);
    posix_spawn_file_actions_addopen(&actions, 1, outFile.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
    posix_spawn_file_actions_addopen(&actions, 2, errFile.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
    pid_t pid = -1;
    // posix_spawn takes argv[0] as a path without searching PATH, and it reports a failure to
    // start through its return value.
    const int spawned = posix_spawn(&pid, argv[0], &actions, nullptr, argv.data(), envp.data());
    posix_spawn_file_actions_destroy(&actions);
    ProcessResult result;
    if (spawned != 0) {
        result.err = "cannot start " + argStrings[0];
        return result;
    }
    int status = 0;
    waitpid(pid, &status, 0);
    // For example, a child killed by SIGKILL (9) reports 137.
    result.exitCode = WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
    result.out = readFile(outFile);
    result.err = readFile(errFile);
    return result;
}

inline ProcessResult runPagehost(const std::vector<std::string>& args,
                                 const std::map<std::string, std::string>& environment = {})
{
    // QV_BIN_DIR is a build-time definition that names the folder holding the built programs.
    return runProgram(std::string(QV_BIN_DIR) + "/pagehost", args, environment);
}

}  // namespace pagehost::testing
