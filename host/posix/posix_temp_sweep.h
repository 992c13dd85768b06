// The private folders that earlier runs left in $TMPDIR: a run ended by SIGKILL (or by a power
// cut) removes nothing. Each run holds a lock on its own folder (flock on the folder's
// descriptor, which it keeps open from the folder's making to its removal and which no program
// it starts inherits); a folder whose lock can be taken belonged to a run that is gone.
// Loaders of earlier releases made folders of the same kind, with six random letters or digits,
// and held no lock on them: a lock that can be taken says nothing of such a folder, which may
// be a living run's. So runs name their folders with RunFolderLetters random letters or digits,
// and only folders of that name are ever removed.
#pragma once

// The random letters and digits in the name of a run's private folder, behind the prefix.
constexpr int RunFolderLetters = 8;

// The outcome of taking a folder's lock.
enum class TFolderLock {
  Held,     // this process holds it now
  Taken,    // another process holds it: a living run, or another run's sweep
  NoLocks,  // the file system has no such locks: nothing can be told of the folder
};
// Takes the lock on the folder open as Fd, without waiting.
TFolderLock LockFolder(int Fd);

// Whether Name in the folder open as Base is still the folder open as Fd (not removed, not
// replaced).
bool StillNamed(int Base, const char* Name, int Fd);

// Removes from the folder open as Base (the checked $TMPDIR) every folder of an earlier run:
// named Prefix and RunFolderLetters letters or digits (a folder of an earlier release's
// name, with six, is never touched), a folder (never a link), this user's, of mode 0700,
// whose lock can be taken, and which holds nothing but regular files of this user named Prefix,
// four hexadecimal digits and ".tmp" (a folder with anything else in it, which a setup program
// may have put there, is left alone). Everything goes by descriptors: the entries by the
// folder's, the folder by Base's, each checked to be what was examined. Nothing is reported.
void SweepLeftFolders(int Base, const char* Prefix);
