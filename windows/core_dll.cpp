// linkwacht-core.dll: core and foundation whole (windows/program.cmake links
// their archives into it), shared by the executable and the window module.
