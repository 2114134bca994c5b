// Reference values of a few gears, to the bit: written by tests/reference_gears.py, which
// works them out from the tooth-system formulas apart from the plug-in's code.
#ifndef SPURWORK_TESTS_REFERENCE_GEARS_H
#define SPURWORK_TESTS_REFERENCE_GEARS_H

struct ReferenceGear {
    int tooth_system;
    double pitch_diameter, number_of_teeth;
    const char *outline;  // KEEP_RADIAL_LINES, DROP_RADIAL_LINES or ROOT_ABOVE_BASE
    double pitch_radius, base_radius, diametral_pitch, addendum, dedendum, clearance, fillet_radius, root_radius,
        outside_diameter, roll_max, roll_start;
    double theta;           // the flank's rotation angle
    double samples[6][2];   // the involute samples
    double fitted[6][2];    // the fitted poles, after the radial start
    double lh[6][2];        // the placed lh poles; rh is their mirror image
    double lh_fillet_hint[2];
    double lh_root[2], rh_root[2];  // the radial lines' root ends; 0 above the base circle
};

const ReferenceGear REFERENCE_GEARS[] = {
    {1, 12.0, 48.0, "KEEP_RADIAL_LINES",
     0x1.8000000000000p+2, 0x1.73c4c91faf70bp+2, 0x1.0000000000000p+2, 0x1.0000000000000p-2, 0x1.283126e978d50p-2, 0x1.4189374bc6a7fp-5, 0x1.e24dd2f1a9fbep-5, 0x1.6d7ced916872bp+2, 0x1.9000000000000p+3, 0x1.9692213cacdbdp-2, 0x0.0p+0,
     0x1.bd518561e3d40p-6,
     {{0x0.0p+0, 0x1.73c4c91faf70bp+2}, {0x1.fc00cafebb600p-11, 0x1.74f060b2e3ae8p+2}, {0x1.fb0ae6927a400p-8, 0x1.786d7cd285528p+2}, {0x1.aa7808b9fee00p-6, 0x1.7e2b2ced98fe9p+2}, {0x1.f736a6530f540p-5, 0x1.860d6810990e9p+2}, {0x1.e8a0cdf145f60p-4, 0x1.8fed586a70349p+2}},
     {{0x0.0p+0, 0x1.73c4c91faf70bp+2}, {0x0.0p+0, 0x1.73c4ce1a3ef29p+2}, {-0x1.d39053a3b5cbdp-21, 0x1.76b2e03378997p+2}, {0x1.8d310ac715cadp-7, 0x1.7c8f7470bd23dp+2}, {0x1.8d186ccb3b902p-5, 0x1.851e238255581p+2}, {0x1.e8a0cdf145f60p-4, 0x1.8fed586a70349p+2}},
     {{0x1.434f8934aca22p-3, 0x1.73a1a20e79734p+2}, {0x1.434f8d891a5b5p-3, 0x1.73a1a70890710p+2}, {0x1.45db66484007bp-3, 0x1.768f724eec3bap+2}, {0x1.63c58f86f3d5cp-3, 0x1.7c6612e1b6d1dp+2}, {0x1.b5a2b3d454da9p-3, 0x1.84e3c31c3986ap+2}, {0x1.2802e67b7bf00p-2, 0x1.8f9269b8d9fe1p+2}},
     {0x1.957828f084465p-4, 0x1.6fdd0668961f5p+2},
     {0x1.3dd940f465b3cp-3, 0x1.6d5a5e8825abap+2}, {-0x1.3dd940f465b22p-3, 0x1.6d5a5e8825abap+2}},
    {2, 12.0, 48.0, "ROOT_ABOVE_BASE",
     0x1.8000000000000p+2, 0x1.68d78b1bda1d6p+2, 0x1.0000000000000p+2, 0x1.0000000000000p-2, 0x1.283126e978d50p-2, 0x1.4189374bc6a7fp-5, 0x1.e24dd2f1a9fbep-5, 0x1.6d7ced916872bp+2, 0x1.9000000000000p+3, 0x1.e9d318477e9d4p-2, 0x1.49b39ca6a62a1p-3,
     0x1.23f8c2b3f021ep-6,
     {{0x1.00477053c11c0p-7, 0x1.6d7cd71af0484p+2}, {0x1.5a7612130b880p-6, 0x1.71d154d9f8759p+2}, {0x1.6c7850b1ca940p-5, 0x1.777daea56ad0cp+2}, {0x1.49ec93d522230p-4, 0x1.7e701523a3cf7p+2}, {0x1.0e25310834730p-3, 0x1.8692898f6db4ap+2}, {0x1.9bb7493a22d90p-3, 0x1.8fcb03b023ed1p+2}},
     {{0x1.00477053c11c0p-7, 0x1.6d7cd71af0484p+2}, {0x1.177111d3c883fp-6, 0x1.71208a7e23249p+2}, {0x1.219c1672f9a18p-5, 0x1.768360e88023dp+2}, {0x1.18d8eceeed271p-4, 0x1.7d8dde52c700dp+2}, {0x1.f4aeacb9c2b04p-4, 0x1.86112ee20309ep+2}, {0x1.9bb7493a22d90p-3, 0x1.8fcb03b023ed1p+2}},
     {{0x1.c0da0a3879001p-4, 0x1.6d6bb352e7a5fp+2}, {0x1.ead266e54568dp-4, 0x1.710c8ea076f1bp+2}, {0x1.1df2d1086b58ep-3, 0x1.7669d576c9328p+2}, {0x1.65f9522d1e3c5p-3, 0x1.7d6a57351cddep+2}, {0x1.d8ba6e924cd10p-3, 0x1.85dda3cb7dad6p+2}, {0x1.3fcfcb8d92a81p-2, 0x1.8f8012185c9f0p+2}},
     {0x1.c0da0a3879001p-4, 0x1.6f4e0125d94ffp+2},
     {0x0.0p+0, 0x0.0p+0}, {0x0.0p+0, 0x0.0p+0}},
    {1, 12.0, 60.0, "DROP_RADIAL_LINES",
     0x1.8000000000000p+2, 0x1.73c4c91faf70bp+2, 0x1.4000000000000p+2, 0x1.999999999999ap-3, 0x1.d9e83e425aee6p-3, 0x1.013a92a305532p-5, 0x1.81d7dbf487fcbp-5, 0x1.7130be0ded289p+2, 0x1.8cccccccccccdp+3, 0x1.7e0a8e7469655p-2, 0x0.0p+0,
     0x1.5215dd93f424cp-6,
     {{0x0.0p+0, 0x1.73c4c91faf70bp+2}, {0x1.a585b3608aa00p-11, 0x1.74cd5dd9ff478p+2}, {0x1.a4d188effc880p-8, 0x1.77e2b0d9c89bfp+2}, {0x1.6213d6fdece40p-6, 0x1.7cf78b0fbba41p+2}, {0x1.a20304d1579a0p-5, 0x1.83f608f1d9800p+2}, {0x1.962ae32374c20p-4, 0x1.8cbfce89a36c4p+2}},
     {{0x0.0p+0, 0x1.73c4c91faf70bp+2}, {0x0.0p+0, 0x1.73c4cc8f65ae1p+2}, {-0x1.2ebaf0645a25ep-21, 0x1.765b1c231313cp+2}, {0x1.4989fb3f78cd3p-7, 0x1.7b88089895ef4p+2}, {0x1.497a0ba4009dcp-5, 0x1.831c97706663cp+2}, {0x1.962ae32374c20p-4, 0x1.8cbfce89a36c4p+2}},
     {{0x1.eaf0a7049cb7cp-4, 0x1.73b0861337867p+2}, {0x1.eaf0ab8e515cdp-4, 0x1.73b08982bdd1cp+2}, {0x1.ee5ab1f7dd0cdp-4, 0x1.7646b50a1da2dp+2}, {0x1.0f2ff5c6b9b7ep-3, 0x1.7b6ff2e47dd3fp+2}, {0x1.51f3c8ff5b30ep-3, 0x1.82f9e596cb498p+2}, {0x1.d1012e8b97062p-3, 0x1.8c88a91a6d3b2p+2}},
     {0x1.2a04b90a58b96p-4, 0x1.76b435cb20967p+2},
     {0x1.e78907dd08b84p-4, 0x1.711c9efa9d8c0p+2}, {-0x1.e78907dd08b52p-4, 0x1.711c9efa9d8c0p+2}},
    {2, 12.0, 20.0, "KEEP_RADIAL_LINES",
     0x1.8000000000000p+2, 0x1.68d78b1bda1d6p+2, 0x1.aaaaaaaaaaaabp+0, 0x1.3333333333333p-1, 0x1.636e2eb1c432dp-1, 0x1.81d7dbf487fcbp-4, 0x1.2161e4f765fd8p-3, 0x1.53923a29c779ap+2, 0x1.a666666666666p+3, 0x1.378fa5ea8295ep-1, 0x0.0p+0,
     0x1.04a696555f7b5p-4,
     {{0x0.0p+0, 0x1.68d78b1bda1d6p+2}, {0x1.bb657f156da00p-9, 0x1.6b8122612ce58p+2}, {0x1.b96db35a21d40p-6, 0x1.735fa1fa72697p+2}, {0x1.71b31771bf2d0p-4, 0x1.8018f6621b6d2p+2}, {0x1.b19e7530cf570p-3, 0x1.91197829f5fa6p+2}, {0x1.a1ccb14d7d480p-2, 0x1.a59793dc37c81p+2}},
     {{0x0.0p+0, 0x1.68d78b1bda1d6p+2}, {0x0.0p+0, 0x1.68d7c7dc83e12p+2}, {-0x1.16bffff28d6b4p-16, 0x1.6f84f712c025cp+2}, {0x1.5b38bfbade5dbp-5, 0x1.7ce4b25916f3cp+2}, {0x1.5ac31bc7bad2ep-3, 0x1.8faa9c30e9c7fp+2}, {0x1.a1ccb14d7d480p-2, 0x1.a59793dc37c81p+2}},
     {{0x1.6f2641e3e5f82p-2, 0x1.681c9211e9116p+2}, {0x1.6f267fb46b951p-2, 0x1.681cceb3181c4p+2}, {0x1.75ed3684d3749p-2, 0x1.6ec68cb793588p+2}, {0x1.aeddbde650b7ap-2, 0x1.7bf32c3721725p+2}, {0x1.21d763021698fp-1, 0x1.8e2b1bbefe0f4p+2}, {0x1.a6f52c4e9b8b8p-1, 0x1.a3140624515e5p+2}},
     {0x1.bcea9ed065f2cp-3, 0x1.5f1182ea2de17p+2},
     {0x1.5981c1f7787aep-2, 0x1.52e246a7407dap+2}, {-0x1.5981c1f7787b8p-2, 0x1.52e246a7407dap+2}},
    {2, 12.0, 35.0, "DROP_RADIAL_LINES",
     0x1.8000000000000p+2, 0x1.68d78b1bda1d6p+2, 0x1.7555555555555p+1, 0x1.5f15f15f15f16p-2, 0x1.9634c7a697158p-2, 0x1.b8f6b23c0920ep-5, 0x1.4ab905ad06d8ap-4, 0x1.669cb385968eap+2, 0x1.95f15f15f15f1p+3, 0x1.07dd826b66e52p-1, 0x0.0p+0,
     0x1.eb1e680dd1d54p-6,
     {{0x0.0p+0, 0x1.68d78b1bda1d6p+2}, {0x1.0d753f9475300p-9, 0x1.6ac0ef90139ecp+2}, {0x1.0c999399fd980p-6, 0x1.706d8510d2613p+2}, {0x1.c2db351151200p-5, 0x1.79aecaab008e0p+2}, {0x1.092fe11299a20p-3, 0x1.86382929c7b07p+2}, {0x1.007def2e77b50p-2, 0x1.95a04efe3e825p+2}},
     {{0x0.0p+0, 0x1.68d78b1bda1d6p+2}, {0x0.0p+0, 0x1.68d7a1ddf63a5p+2}, {-0x1.5e45573e3e9a0p-18, 0x1.6da1f3383d1fdp+2}, {0x1.a5aac0707745dp-6, 0x1.773897250f8cdp+2}, {0x1.a560e94f5e4d5p-4, 0x1.84f2c9b05b482p+2}, {0x1.007def2e77b50p-2, 0x1.95a04efe3e825p+2}},
     {{0x1.5a12dd050ee57p-3, 0x1.68ae0b9ba95b8p+2}, {0x1.5a12f2d8b89ddp-3, 0x1.68ae225b2772bp+2}, {0x1.5ea8575e85257p-3, 0x1.6d77e75589db6p+2}, {0x1.9c8c8995d5716p-3, 0x1.7700cd096009ep+2}, {0x1.23cfed04b134bp-2, 0x1.84938a7701811p+2}, {0x1.c2e3a3e96e43cp-2, 0x1.94f6a9b87da03p+2}},
     {0x1.696cb45d16f24p-4, 0x1.6dd8efb25d76ep+2},
     {0x1.57ef625d8834cp-3, 0x1.667375ab7c57ep+2}, {-0x1.57ef625d8835fp-3, 0x1.667375ab7c57ep+2}},
    {5, 12.0, 60.0, "ROOT_ABOVE_BASE",
     0x1.8000000000000p+2, 0x1.5c05ae422618fp+2, 0x1.4000000000000p+2, 0x1.999999999999ap-3, 0x1.0000000000000p-2, 0x1.999999999999ap-5, 0x1.eb851eb851eb8p-5, 0x1.7000000000000p+2, 0x1.8cccccccccccdp+3, 0x1.186a1d13bba41p-1, 0x1.5fe8aae73ce54p-2,
     -0x1.f178b48632468p-9,
     {{0x1.29cbb8e190dc0p-4, 0x1.6ff8780bd0486p+2}, {0x1.9fb96b5f063e0p-4, 0x1.74ccfcd323a7cp+2}, {0x1.1862d35fdacf0p-3, 0x1.7a1593346244ap+2}, {0x1.6fbd417e92590p-3, 0x1.7fcb366418c23p+2}, {0x1.d72435392ea80p-3, 0x1.85e63ff6d2889p+2}, {0x1.27e0f978fbad8p-2, 0x1.8c5e6d5cec212p+2}},
     {{0x1.29cbb8e190dc0p-4, 0x1.6ff8780bd0486p+2}, {0x1.9308d432572d0p-4, 0x1.7490c698763a3p+2}, {0x1.0d722deca7c82p-3, 0x1.79c2323b808e6p+2}, {0x1.637871700c316p-3, 0x1.7f8028b4870d2p+2}, {0x1.ce2918b1beb70p-3, 0x1.85ba94d7f67d4p+2}, {0x1.27e0f978fbad8p-2, 0x1.8c5e6d5cec212p+2}},
     {{0x1.a0d2bc807ead2p-5, 0x1.6ffc4fbbdd6ddp+2}, {0x1.38888cace742fp-4, 0x1.7496351f856f4p+2}, {0x1.bf20e7cc682e2p-4, 0x1.79c9ae513968fp+2}, {0x1.34e406e1096c8p-3, 0x1.7f8a3ebedd052p+2}, {0x1.9ed2d6296dfa4p-3, 0x1.85c7e53e391a7p+2}, {0x1.0fce7fe833563p-2, 0x1.8c6fa9fb9c249p+2}},
     {0x1.a0d2bc807ead2p-5, 0x1.71e7d4da95bfcp+2},
     {0x0.0p+0, 0x0.0p+0}, {0x0.0p+0, 0x0.0p+0}},
    {6, 7.0, 31.0, "DROP_RADIAL_LINES",
     0x1.c000000000000p+1, 0x1.a4fb77a07e779p+1, 0x1.1b6db6db6db6ep+2, 0x1.ce739ce739ce7p-3, 0x1.1784db11e74abp-2, 0x1.825864f2531bfp-5, 0x1.1578915789157p-4, 0x1.9d0f649dc316bp+1, 0x1.dce739ce739cep+2, 0x1.1085fe2a65f36p-1, 0x0.0p+0,
     0x1.24ffb6e3c8ebep-5,
     {{0x0.0p+0, 0x1.a4fb77a07e779p+1}, {0x1.5a50bf3f32f00p-10, 0x1.a75c66b0c638fp+1}, {0x1.59239a6b773c0p-7, 0x1.ae6a81bfded4ap+1}, {0x1.218fed34cb620p-5, 0x1.b9e816653c225p+1}, {0x1.547652c7bec30p-4, 0x1.c96f9c51d5516p+1}, {0x1.4916145426c78p-3, 0x1.dc75a158c2f1cp+1}},
     {{0x0.0p+0, 0x1.a4fb77a07e779p+1}, {0x0.0p+0, 0x1.a4fb97c598839p+1}, {-0x1.ffd2d54378b67p-19, 0x1.aaf1a84ad35efp+1}, {0x1.0f016959ff6c6p-6, 0x1.b6e09e7b66178p+1}, {0x1.0ecb743f8f809p-4, 0x1.c7e7f038504a5p+1}, {0x1.4916145426c78p-3, 0x1.dc75a158c2f1cp+1}},
     {{0x1.e1b90bb5d9c5bp-4, 0x1.a4b68ab6d7a84p+1}, {0x1.e1b9307e455ecp-4, 0x1.a4b6aad6ae647p+1}, {0x1.e887716160fbap-4, 0x1.aaabc2a5c8435p+1}, {0x1.1cf43844ac2d0p-3, 0x1.b68561ceb5b6cp+1}, {0x1.8c274bc4b1b22p-3, 0x1.c74fd41d9cdf4p+1}, {0x1.2cbd2f2d3bc16p-2, 0x1.db6b5681eefdep+1}},
     {0x1.9880f4bca1608p-5, 0x1.ad624f4193f0fp+1},
     {0x1.d8a85ae619574p-4, 0x1.9ccbc3c025013p+1}, {-0x1.d8a85ae619559p-4, 0x1.9ccbc3c025013p+1}},
    {1, 7.0, 31.0, "KEEP_RADIAL_LINES",
     0x1.c000000000000p+1, 0x1.b1baeaa4f758dp+1, 0x1.1b6db6db6db6ep+2, 0x1.ce739ce739ce7p-3, 0x1.0b873beba6f1fp-2, 0x1.226b6bc05055ap-5, 0x1.b3a121a078807p-5, 0x1.9e8f18828b21cp+1, 0x1.dce739ce739cep+2, 0x1.d41f1fe31f8bap-2, 0x0.0p+0,
     0x1.71ac183ac2c59p-5,
     {{0x0.0p+0, 0x1.b1baeaa4f758dp+1}, {0x1.c43b65fa07a00p-11, 0x1.b38a0acf9a903p+1}, {0x1.c31940eddc080p-8, 0x1.b8ebceb53ff86p+1}, {0x1.7b0643fe0a3c0p-6, 0x1.c1bd89eb139c4p+1}, {0x1.be95dcef07e40p-5, 0x1.cdc5fbe5af2c2p+1}, {0x1.b0d56ae181680p-4, 0x1.dcb61c82a9d62p+1}},
     {{0x0.0p+0, 0x1.b1baeaa4f758dp+1}, {0x0.0p+0, 0x1.b1baf814475f4p+1}, {-0x1.6ce7cac66fce3p-20, 0x1.b642f5939ae21p+1}, {0x1.61b38d0ee391dp-7, 0x1.bf541f3508c09p+1}, {0x1.618d1bc16a302p-5, 0x1.cc71c59d688d5p+1}, {0x1.b0d56ae181680p-4, 0x1.dcb61c82a9d62p+1}},
     {{0x1.390dcab0757f2p-3, 0x1.b149e1e6d5150p+1}, {0x1.390dd462daf7bp-3, 0x1.b149ef52a4ca4p+1}, {0x1.3c525d73f952cp-3, 0x1.b5d0bf07be9b0p+1}, {0x1.58f3e2ca8d93ep-3, 0x1.becf969120313p+1}, {0x1.a4a21f47c4eefp-3, 0x1.cbb9fae35002ep+1}, {0x1.1822f1ab6370ep-2, 0x1.db9dac28a3d43p+1}},
     {0x1.984b0490aebe0p-4, 0x1.aa7b5d6053330p+1},
     {0x1.2b3777f672555p-3, 0x1.9e230eca9ce77p+1}, {-0x1.2b3777f672547p-3, 0x1.9e230eca9ce77p+1}},
};

// The gear of the given system, pitch diameter and tooth count; nullptr if none is listed.
inline const ReferenceGear *reference_gear(int tooth_system, double pitch_diameter, double number_of_teeth)
{
    for (const ReferenceGear &gear : REFERENCE_GEARS)
        if (gear.tooth_system == tooth_system && gear.pitch_diameter == pitch_diameter &&
            gear.number_of_teeth == number_of_teeth)
            return &gear;
    return nullptr;
}

#endif
