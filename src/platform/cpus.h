// How many CPUs this process may run on.
#pragma once

// The CPUs in the process's affinity mask (a job scheduler or taskset may
// give it fewer than the machine has), at least 1.
int available_cpus();
