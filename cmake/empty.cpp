// Placeholder translation unit for targets whose sources live in static libraries.
