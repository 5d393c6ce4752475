/* A stand-in for the Oodle runtime library with its decompression entry point. It "decompresses"
   by cycling the stored bytes over the output; a block that starts with 'S' comes up short and an
   empty block fails. */
#include <stdint.h>

intptr_t OodleLZ_Decompress(const void* comp, intptr_t comp_size, void* raw, intptr_t raw_len, int fuzz_safe,
                            int check_crc, int verbosity, void* dec_base, intptr_t dec_size, void* callback,
                            void* callback_data, void* decoder_memory, intptr_t decoder_memory_size, int thread_phase) {
  const unsigned char* in = (const unsigned char*)comp;
  unsigned char* out = (unsigned char*)raw;
  if (comp_size <= 0 || fuzz_safe != 1 || thread_phase != 3) return 0;
  for (intptr_t i = 0; i < raw_len; ++i) out[i] = in[i % comp_size];
  return in[0] == 'S' ? raw_len / 2 : raw_len;
}
