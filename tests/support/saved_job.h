// A tile's job as the files on disk hold it, for tests that stop a run and
// check what it left: the position and byte count its header saved, and the
// size of its data file.
#pragma once

#include <ostream>
#include <string>

struct SavedJob {
    long nextx = -1, nexty = -1, size = -1;  // from HEADER.<tile>; -1 when it is not 156 bytes
    long data = -1;                          // bytes of IMAGE.<tile>; -1 when it is missing
    // The header names the first sample its data file lacks (lines of 6656
    // samples), and counts exactly the data file's bytes.
    bool agrees() const { return nexty >= 0 && nexty * 6656 + nextx == data * 8 && size == data; }
};

std::ostream &operator<<(std::ostream &out, const SavedJob &job);

// The job of tile `tile` ("000") in `dir`.
SavedJob saved_job(const std::string &dir, const std::string &tile);
