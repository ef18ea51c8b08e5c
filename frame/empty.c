/* The engine library is made of the static layers; this unit only gives it a source. */
