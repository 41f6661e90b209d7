/*
 * Reads a tile's saved position and byte count out of its header, and its data file's length from
 * the file system.
 */
#include "saved_job.h"

#include "test_support.h"

std::ostream &operator<<(std::ostream &out, const SavedJob &job) {
    return out << "saved at line " << job.nexty << " column " << job.nextx << ", " << job.size << " bytes counted, "
               << job.data << " in the data file";
}

SavedJob saved_job(const std::string &dir, const std::string &tile) {
    SavedJob job;
    job.data = file_size(dir + "/IMAGE." + tile);
    const std::vector<uint8_t> h = read_bytes(dir + "/HEADER." + tile);
    if (h.size() != 156) return job;
    job.nextx = le32(h, 24);
    job.nexty = le32(h, 28);
    // Going through uint32_t keeps a count of 2 GiB or more positive in a 64-bit long.
    job.size = static_cast<long>(static_cast<uint32_t>(le32(h, 32)));
    return job;
}
