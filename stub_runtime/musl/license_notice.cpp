// The notice of the C library linked into the Linux stub. musl's license asks that its copyright
// and permission notice go with every copy, and every distribution file carries a copy of the
// stub: so the notice travels inside the stub itself, and an installer author need ship nothing
// beside the file. A section the program never loads: it costs the file its bytes and the run
// nothing, and no link step drops it (the linker's garbage collection keeps what is not loaded).
asm(".pushsection .musl-license,\"\",@progbits\n"
    ".ascii \"musl libc, the C library linked into this program, is licensed as follows.\\n\\n\"\n"
    ".ascii \"Copyright (c) 2005-2020 Rich Felker, et al.\\n\\n\"\n"
    ".ascii \"Permission is hereby granted, free of charge, to any person obtaining a copy of this software \"\n"
    ".ascii \"and associated documentation files (the \\\"Software\\\"), to deal in the Software without \"\n"
    ".ascii \"restriction, including without limitation the rights to use, copy, modify, merge, publish, \"\n"
    ".ascii \"distribute, sublicense, and/or sell copies of the Software, and to permit persons to whom the \"\n"
    ".ascii \"Software is furnished to do so, subject to the following conditions:\\n\\n\"\n"
    ".ascii \"The above copyright notice and this permission notice shall be included in all copies or \"\n"
    ".ascii \"substantial portions of the Software.\\n\\n\"\n"
    ".ascii \"THE SOFTWARE IS PROVIDED \\\"AS IS\\\", WITHOUT WARRANTY OF ANY KIND, EXPRESS OR IMPLIED, INCLUDING \"\n"
    ".ascii \"BUT NOT LIMITED TO THE WARRANTIES OF MERCHANTABILITY, FITNESS FOR A PARTICULAR PURPOSE AND \"\n"
    ".ascii \"NONINFRINGEMENT. IN NO EVENT SHALL THE AUTHORS OR COPYRIGHT HOLDERS BE LIABLE FOR ANY CLAIM, \"\n"
    ".ascii \"DAMAGES OR OTHER LIABILITY, WHETHER IN AN ACTION OF CONTRACT, TORT OR OTHERWISE, ARISING FROM, \"\n"
    ".ascii \"OUT OF OR IN CONNECTION WITH THE SOFTWARE OR THE USE OR OTHER DEALINGS IN THE SOFTWARE.\\n\"\n"
    ".popsection\n");
