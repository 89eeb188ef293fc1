// Benchmarks are added per subsystem in files beside this one.
