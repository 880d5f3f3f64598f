#pragma once

/// Number of processor cores the operating system reports (at least 1); used
/// to size worker pools.
int processorCount();

/// CPU usage of the whole process in percent of one core, summed over its
/// threads (several busy threads give more than 100); -1 on failure. The
/// first call averages over the process's lifetime, later calls over the time
/// since the previous call.
float processCpuUsage();
