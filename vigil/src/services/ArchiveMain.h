// STAND-IN for the automatic-archive process ("vigil autobackup") until the
// archive and services subsystem is built: it says so and returns.
#pragma once

// The automatic-archive process; returns when it is told to quit.
int archivemrg_main();
