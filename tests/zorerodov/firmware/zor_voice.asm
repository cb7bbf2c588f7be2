; Test firmware of the Zorerodov II's voice DSPs (56362), loaded by the H8
; test firmware through the host port's boot protocol (count, address 0,
; the words). On the TDM bus through the ESAI, sixteen slots a frame of
; which only slot 0 is active: every frame the voice sends what it received
; there (the voice before it in the ring) plus its own saw while a note is
; held. A host word sets the note: its number in the low byte (0: silence);
; the increment is note x $1000 a frame.
; X memory: $10 increment, $11 phase.
	include	"voice_start.inc"
	include	"voice_bus.inc"
	andi	#$fc,mr
loop	wait
	jmp	loop

; Slot 0: the ring's word plus the saw (an eighth of full scale).
txint	dc	$044EC8			; movep x:<<$ffffa8,a (RX0)
	move	x:$10,b
	tst	b
	jeq	txout
	move	a1,y1
	move	x:$11,a
	move	b1,x0
	add	x0,a
	move	a1,x:$11
	move	a1,x0
	move	#>$100000,y0
	mpy	x0,y0,a
	move	a1,a
	add	y1,a
txout	dc	$04CEC0			; movep a,x:<<$ffffa0 (TX0)
	rti

rxint
	include	"voice_note.inc"
	rti
