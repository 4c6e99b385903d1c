#pragma once

namespace velmora::platform {

// What became of a write to a settings store (or of reading one), as the
// registry functions of any platform report it: success or one reason.
enum class StoreStatus {
    Ok,             // written, or the store already holds what was asked
    FileReadOnly,   // the file may not be written
    FolderReadOnly, // its folder may not be written: no new file, no replacement
    Unreadable,     // the file may not be read, so it cannot be rewritten without loss
    NotAnExport,    // the file is not a registry export that can be understood
    TooLarge,       // the file is larger than any store the tool rewrites
    NotAFile,       // something other than a file stands where the file should be
    NotAFolder,     // a file stands where a folder of its path should be
    NoSpace,        // the disk or the user's quota is full
    Locked,         // another program held the store's lock for too long
    NotStorable,    // the store cannot hold this value here (no such key, a text it cannot keep)
    BrokenLink,     // a symbolic link stands for the file and leads to none
    Failed,         // any other failure of the system
};

} // namespace velmora::platform
