/* The whole IMAGE_LOAD_CONFIG_DIRECTORY32/64 as the linker's guard symbols fill it, for
   every machine of build.sh. The linker points data directory entry 10 at
   _load_config_used. */
#if defined(__x86_64__) || defined(__aarch64__)
#define PTR .quad
#define SIZE 0x140
#else
#define PTR .long
#define SIZE 0xC0
#endif
#if defined(__i386__)
#define SYM(x) _##x
#else
#define SYM(x) x
#endif

#if defined(__i386__)
/* The object is SafeSEH-compatible: it holds no handler of its own. */
        .globl @feat.00
.set @feat.00, 1
#endif

        .section .rdata,"dr"
        .globl SYM(_load_config_used)
        .p2align 3
SYM(_load_config_used):
        .long SIZE                      /* Size */
        .long 0x5F3A1B2C                /* TimeDateStamp */
        .short 3, 1                     /* MajorVersion, MinorVersion */
        .long 0x10, 0x200, 0x7530       /* GlobalFlagsClear, GlobalFlagsSet, timeout */
#if SIZE == 0x140
        PTR 0x1000, 0x20000, 0          /* DeCommit thresholds, LockPrefixTable */
        PTR 0x7FFE0000, 0x100000, 0xF   /* MaximumAllocationSize, VM threshold, affinity */
        .long 0x40000                   /* ProcessHeapFlags */
#else
        PTR 0x1000, 0x20000, 0, 0x7FFE0000, 0x100000
        .long 0x40000                   /* ProcessHeapFlags */
        PTR 0xF                         /* ProcessAffinityMask */
#endif
        .short 2, 0                     /* CSDVersion, DependentLoadFlags */
        PTR 0                           /* EditList */
        PTR SYM(__security_cookie)
#if defined(__i386__)
        PTR ___safe_se_handler_table, ___safe_se_handler_count
#else
        PTR 0, 0                        /* SEHandlerTable, SEHandlerCount */
#endif
        PTR SYM(__guard_check_icall_fptr), SYM(__guard_dispatch_icall_fptr)
        PTR SYM(__guard_fids_table), SYM(__guard_fids_count)
        .long SYM(__guard_flags)
        .short 0, 0                     /* CodeIntegrity: Flags, Catalog */
        .long 0, 0                      /* CatalogOffset, Reserved */
        PTR SYM(__guard_iat_table), SYM(__guard_iat_count)
        PTR SYM(__guard_longjmp_table), SYM(__guard_longjmp_count)
        PTR 0, 0                        /* DynamicValueRelocTable, CHPEMetadataPointer */
        PTR 0, 0                        /* GuardRFFailureRoutine, ...FunctionPointer */
        .long 0                         /* DynamicValueRelocTableOffset */
        .short 0, 0                     /* DynamicValueRelocTableSection, Reserved2 */
        PTR 0                           /* GuardRFVerifyStackPointerFunctionPointer */
        .long 0, 0                      /* HotPatchTableOffset, Reserved3 */
        PTR 0, 0                        /* EnclaveConfigurationPointer, Volatile... */
        PTR SYM(__guard_eh_cont_table), SYM(__guard_eh_cont_count)
        PTR 0, 0, 0                     /* the three GuardXFG pointers */
        PTR 0, 0                        /* CastGuardOsDeterminedFailureMode, Memcpy */
