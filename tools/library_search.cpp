// SPDX-License-Identifier: MIT
#include "library_search.h"

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <system_error>

#if defined(_WIN32)
#include <windows.h>
#include <aclapi.h>
#include <sddl.h>
#else
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#endif

namespace tessolan_tools {

namespace fs = std::filesystem;

// Lists where the host's library may lie, tells what a path names when it is no regular file, and
// checks who could change a library. library_candidates starts with the file beside the host and
// adds a place only when going to the library directory and back by to_host returns to the host's
// own. From /opt/x/bin/, ../lib and ../bin lead back, so /opt/x/lib/ is added; from /src/build/
// they end in /src/bin/, so the place is skipped. The two checks answer an empty string when they
// have nothing to report.
std::vector<std::string> library_candidates(const std::string &host_directory, const std::string &file_name,
                                            const std::vector<library_place> &places) {
    std::vector<std::string> paths{host_directory + file_name};
    // The empty component adds a trailing separator; without it on both sides equal directories
    // could compare as different.
    const fs::path here = fs::path(host_directory) / "";
    for (const library_place &place : places) {
        if (place.to_library.empty()) {
            continue;
        }
        const fs::path there = here / place.to_library / "";
        if ((there / place.to_host / "").lexically_normal() != here.lexically_normal()) {
            continue; // the host does not stand in this layout
        }
        const std::string candidate = (there / file_name).lexically_normal().string();
        // Duplicates are dropped but the order stays, so earlier places come first.
        if (std::find(paths.begin(), paths.end(), candidate) == paths.end()) {
            paths.push_back(candidate);
        }
    }
    return paths;
}

#if defined(_WIN32)
namespace {
// A device's name (NUL, CON, COM1, ...: in any directory, with any
// extension) or a path into the device namespace (\\.\pipe\x).
bool names_a_device(const std::string &path) {
    if (path.rfind("\\\\.\\", 0) == 0 || path.rfind("//./", 0) == 0) {
        return true;
    }
    // The stem drops directory and extension, so C:\tmp\nul.txt is compared as NUL.
    std::string name = fs::path(path).stem().string();
    for (char &c : name) {
        c = c >= 'a' && c <= 'z' ? static_cast<char>(c - 'a' + 'A') : c;
    }
    for (const char *device : {"CON", "PRN", "AUX", "NUL", "CONIN$", "CONOUT$"}) {
        if (name == device) {
            return true;
        }
    }
    // Accepts COM1 to COM9 and LPT1 to LPT9; COM0 and COM10 are ordinary names here.
    return name.size() == 4 && (name.rfind("COM", 0) == 0 || name.rfind("LPT", 0) == 0) && name[3] >= '1' &&
           name[3] <= '9';
}
} // namespace
#endif

std::string not_a_regular_file(const std::string &path) {
#if defined(_WIN32)
    if (names_a_device(path)) {
        return "a device";
    }
#endif
    std::error_code error;
    // status follows symbolic links, so a link is judged by its target, and with an error code
    // passed it reports failure as a type instead of throwing.
    switch (fs::status(path, error).type()) {
    case fs::file_type::regular:
    // A missing or unexaminable path also gives an empty answer, so that answer does not prove
    // that a file exists.
    case fs::file_type::not_found:
    case fs::file_type::none:
        return "";
    case fs::file_type::directory:
        return "a directory";
    case fs::file_type::fifo:
        return "a FIFO";
    case fs::file_type::socket:
        return "a socket";
    case fs::file_type::character:
    case fs::file_type::block:
        return "a device";
    default:
        return "not a regular file";
    }
}

namespace {

// The directory a path names its file in ("." for a bare name).
std::string directory_of(const std::string &path) {
    const fs::path parent = fs::path(path).parent_path();
    return parent.empty() ? std::string(".") : parent.string();
}

#if defined(_WIN32)

bool sid_is(PSID sid, const char *text) {
    PSID known = nullptr;
    if (!ConvertStringSidToSidA(text, &known)) {
        return false;
    }
    const bool same = EqualSid(sid, known) != 0;
    LocalFree(known);
    return same;
}

// This user, the system, the administrators and the installer service: who
// may own and write the host's library.
bool trusted_sid(PSID sid, PSID user) {
    // A null user drops only that comparison; the fixed accounts still pass.
    if ((user != nullptr && EqualSid(sid, user)) || sid_is(sid, "S-1-5-18") || sid_is(sid, "S-1-5-32-544") ||
        sid_is(sid, "S-1-3-0")) {
        return true;
    }
    LPSTR text = nullptr;
    if (!ConvertSidToStringSidA(sid, &text)) {
        return false;
    }
    const bool service = std::strncmp(text, "S-1-5-80-", 9) == 0;
    LocalFree(text);
    return service;
}

std::string sid_text(PSID sid) {
    LPSTR text = nullptr;
    if (!ConvertSidToStringSidA(sid, &text)) {
        return "an unknown account";
    }
    std::string shown = text;
    LocalFree(text);
    return shown;
}

std::string untrusted_entry(const std::string &path, const char *what, PSID user) {
    PSID owner = nullptr;
    PACL dacl = nullptr;
    PSECURITY_DESCRIPTOR descriptor = nullptr;
    // owner and dacl point into descriptor, so it is freed only once the message is complete.
    const DWORD code = GetNamedSecurityInfoA(path.c_str(), SE_FILE_OBJECT,
                                             OWNER_SECURITY_INFORMATION | DACL_SECURITY_INFORMATION, &owner,
                                             nullptr, &dacl, nullptr, &descriptor);
    if (code != ERROR_SUCCESS) {
        return std::string("cannot examine ") + what + " '" + path + "' (error " + std::to_string(code) + ")";
    }
    std::string problem;
    if (owner != nullptr && !trusted_sid(owner, user)) {
        problem = std::string(what) + " '" + path + "' belongs to another account (" + sid_text(owner) + ")";
    } else if (dacl == nullptr) {
        // On Windows a missing access list grants everyone full access, unlike an empty one, which
        // grants nobody any.
        problem = std::string(what) + " '" + path + "' may be written by anyone (it has no access list)";
    } else {
        // Rights that allow change indirectly count too: WRITE_DAC and WRITE_OWNER let an account
        // grant itself the rest, and DELETE lets it remove the file.
        constexpr ACCESS_MASK writes = FILE_WRITE_DATA | FILE_APPEND_DATA | GENERIC_WRITE | GENERIC_ALL |
                                       WRITE_DAC | WRITE_OWNER | DELETE;
        for (DWORD i = 0; i < dacl->AceCount && problem.empty(); ++i) {
            void *entry = nullptr;
            if (!GetAce(dacl, i, &entry)) {
                continue;
            }
            const auto *header = static_cast<ACE_HEADER *>(entry);
            // Only plain allow entries matter here; inherit-only ones apply to children and not to
            // the object itself.
            if (header->AceType != ACCESS_ALLOWED_ACE_TYPE || (header->AceFlags & INHERIT_ONLY_ACE) != 0) {
                continue;
            }
            auto *allowed = static_cast<ACCESS_ALLOWED_ACE *>(entry);
            PSID sid = &allowed->SidStart;
            if ((allowed->Mask & writes) != 0 && !trusted_sid(sid, user)) {
                problem = std::string(what) + " '" + path + "' may be written by others (" + sid_text(sid) + ")";
            }
        }
    }
    LocalFree(descriptor);
    return problem;
}

#else

std::string untrusted_entry(const std::string &path, const char *what) {
    struct stat status {};
    if (stat(path.c_str(), &status) != 0) {
        return std::string("cannot examine ") + what + " '" + path + "': " + std::strerror(errno);
    }
    // The effective user and root may own the entry; any other owner could change its mode at
    // will.
    if (status.st_uid != geteuid() && status.st_uid != 0) {
        return std::string(what) + " '" + path + "' belongs to another user (uid " + std::to_string(status.st_uid) +
               ")";
    }
    if ((status.st_mode & (S_IWGRP | S_IWOTH)) != 0) {
        char mode[8];
        // The mask keeps the permission bits: a mode of 0100664 prints as 0664, refused for its
        // group write bit.
        std::snprintf(mode, sizeof mode, "%04o", static_cast<unsigned>(status.st_mode & 07777));
        return std::string(what) + " '" + path + "' may be written by others (mode " + mode + ")";
    }
    return "";
}

#endif

} // namespace

std::string untrusted_because(const std::string &path) {
    // The directory counts as much as the file, since whoever can write there can replace the file
    // by another.
    std::vector<std::pair<std::string, const char *>> entries = {{path, "the file"},
                                                                {directory_of(path), "its directory"}};
    std::error_code error;
    const fs::path real = fs::canonical(path, error);
    // Resolving links may lead elsewhere, and then the directory that really holds the file is
    // checked as well. If canonical fails, as for a missing file, no entry is added and the check
    // of the file reports it.
    if (!error && real.parent_path() != fs::absolute(directory_of(path), error).lexically_normal()) {
        entries.emplace_back(real.parent_path().string(), "the directory it links to");
    }
#if defined(_WIN32)
    // This process's account, against which owners and write access are held.
    HANDLE token = nullptr;
    // Must outlive the loop below, because user points into it.
    std::vector<char> user_buffer;
    PSID user = nullptr;
    if (OpenProcessToken(GetCurrentProcess(), TOKEN_QUERY, &token)) {
        DWORD size = 0;
        // The first call only asks for the size needed.
        GetTokenInformation(token, TokenUser, nullptr, 0, &size);
        user_buffer.resize(size);
        if (size != 0 && GetTokenInformation(token, TokenUser, user_buffer.data(), size, &size)) {
            user = reinterpret_cast<TOKEN_USER *>(user_buffer.data())->User.Sid;
        }
        CloseHandle(token);
    }
#endif
    for (const auto &[entry, what] : entries) {
#if defined(_WIN32)
        std::string problem = untrusted_entry(entry, what, user);
#else
        std::string problem = untrusted_entry(entry, what);
#endif
        if (!problem.empty()) {
            return problem;
        }
    }
    return "";
}

} // namespace tessolan_tools
