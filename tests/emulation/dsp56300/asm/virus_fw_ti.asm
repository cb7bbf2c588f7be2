; Test firmware for the Virus TI machine (both of its DSPs), packed into a TI
; firmware image by the tests: the Virus B and C firmware (virus_fw.asm)
; playing out of ESAI transmitter 2, where the TI takes its first outputs,
; taking the TI's presets of 171 words, and speaking the TI's USB-MIDI
; packets (four host words, one packet byte in bits 16-23 of each): the boot
; acknowledgement is the packet F4 7F 00 00; each note on is answered by the
; SysEx F0 00 20 33 01 F7 in two packets (cable 1), then the note on cable 2
; and on cable 1; each preset is answered by its upgraded copy ($F400F4 and
; the 171 words, the version in byte 0 raised by one).
; The boot program (at p:$1000, the ROM's boot program) reads blocks of the
; command stream through the host port: a word count, a load address, the
; words; a count of 0 starts the operating system at p:$100.
; The operating system: sends the boot acknowledgement, plays a saw out of
; ESAI transmitter 2 while a note is held (pitch = note x $1000 a slot),
; scaled by the level in parameter 40; takes MIDI bytes (one a host word,
; the byte in bits 16-23; notes, and controllers that set the parameter of
; their number), parameter words ($F4F4pp then part/parameter/value, stored
; at x:$200 + parameter, value << 16) and presets ($F47555, a header word
; and 171 data words, kept at x:$400, answered with $F4F4F4; the preset's
; byte 40 becomes the level).
; X memory: $10 gate, $11 phase, $12 increment, $15 host state (0 MIDI,
; 1 parameter word, 2 preset), $16 the word, $17 the last page word,
; $18 the last parameter word, $19 scratch, $1A data count, $1B data 1,
; $1C data 2, $1D running status, $1E preset words left, $1F preset count.
; The host side is shared with the listening variant (virus_fw_ti_host.inc).

	org	p:$0
	jmp	start
	org	p:$38
	jsr	txint
	org	p:$60
	jsr	rxint

	org	p:$100
start	move	#>$000009,y0
	movep	y0,x:$fffd		; PLL
	move	#>$40,y0
	movep	y0,x:$ffc4		; host port on
	move	#>$01,y0
	movep	y0,x:$ffc2		; host receive interrupt
	clr	b
	move	b1,x:$10
	move	b1,x:$11
	move	b1,x:$15
	move	b1,x:$1A
	move	b1,x:$1F
	move	#>$400000,y1
	move	y1,x:$228		; level one half
	move	#>$F40000,y1
	jsr	txw
	move	#>$7F0000,y1
	jsr	txw
	clr	b
	move	b1,y1
	jsr	txw
	jsr	txw
	move	#>$000200,y0
	dc	$04C6D6			; movep y0,x:<<$ffffb6 (TCCR: two slots a frame)
	move	#>$400004,y0
	dc	$04C6D5			; movep y0,x:<<$ffffb5 (TCR: TE2, transmit interrupt)
	andi	#$fc,mr
loop	wait			; idle until the next interrupt
	jmp	loop

; One slot: the saw times the level, or silence.
txint	move	x:$10,a
	tst	a
	jeq	txoff
	move	x:$11,a
	move	x:$12,x0
	add	x0,a
	move	a1,x:$11
	move	a1,x0
	move	x:$228,y0
	mpy	x0,y0,a
	jmp	txout
txoff	clr	a
txout	dc	$04CEC2			; movep a,x:<<$ffffa2 (TX2)
	rti

	include	"virus_fw_ti_host.inc"
