// Placeholder translation unit so the library always has one source.
