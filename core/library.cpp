// Keeps the library non-empty while its folders grow.
