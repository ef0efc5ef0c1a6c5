// The translation unit that makes the precompiled GoogleTest and standard-library headers that
// the suites without Qt share; it holds no code of its own.
